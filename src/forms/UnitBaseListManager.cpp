/*
 * Builds the common list page: a toolbar row, a line, a strip layout, then a horizontal splitter.
 * The splitter's right side holds the page bar above a vertical splitter with the grid. Paging
 * uses iPageIndex and the page size from the data module. The constructor sets the query's first
 * fetch window, and the page buttons move the index and ask dm->PageQuery to reload. The first
 * show loads page one, restores the saved column layout, and applies field info and menu rights.
 * Closing saves the layout, and the destructor saves it only if FormClose has not run.
 */
#include "UnitBaseListManager.h"
#include "DbGrid.h"
#include "FormRoutines.h"
#include "UnitSetCol.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

TfrmBaseListManager::TfrmBaseListManager(Dataset *query, QWidget *parent)
    : TfrmBaseManager(parent), m_query(query)
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    ttBar = new QWidget(this);
    ttBar->setObjectName(QStringLiteral("ttBar"));
    m_toolLayout = new QHBoxLayout(ttBar);
    m_toolLayout->setContentsMargins(4, 2, 4, 2);
    m_toolLayout->setSpacing(2);
    // The trailing stretch keeps the buttons packed to the left; AddToolButton inserts before it.
    m_toolLayout->addStretch();
    main->addWidget(ttBar);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    main->addWidget(line);

    // Nothing is put into this layout here; whatever is added to it sits between the line and the
    // splitter.
    m_stripLayout = new QVBoxLayout;
    m_stripLayout->setSpacing(0);
    main->addLayout(m_stripLayout);

    m_body = new QSplitter(Qt::Horizontal, this);
    // Panes cannot be dragged down to nothing.
    m_body->setChildrenCollapsible(false);
    main->addWidget(m_body, 1);

    auto *right = new QWidget(m_body);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    pnlPage = new QWidget(right);
    pnlPage->setObjectName(QStringLiteral("pnlPage"));
    auto *pageLayout = new QHBoxLayout(pnlPage);
    pageLayout->setContentsMargins(6, 3, 6, 3);
    btnUpPage = new QPushButton(QStringLiteral("<<上一页"), pnlPage);
    btnUpPage->setObjectName(QStringLiteral("btnUpPage"));
    btnNextPage = new QPushButton(QStringLiteral("下一页>>"), pnlPage);
    btnNextPage->setObjectName(QStringLiteral("btnNextPage"));
    btnModPage = new QPushButton(QStringLiteral("修改每页行数"), pnlPage);
    btnModPage->setObjectName(QStringLiteral("btnModPage"));
    for (QPushButton *b : {btnUpPage, btnNextPage, btnModPage})
        b->setAutoDefault(false);
    QFont bold = font();
    bold.setBold(true);
    auto label = [&](const char *name) {
        auto *l = new QLabel(pnlPage);
        l->setObjectName(QLatin1String(name));
        l->setFont(bold);
        l->setMinimumWidth(90);
        return l;
    };
    lbPage = label("lbPage");
    lbTotal = label("lbTotal");
    lbCount = label("lbCount");
    for (QWidget *w : {static_cast<QWidget *>(btnUpPage), static_cast<QWidget *>(btnNextPage),
                       static_cast<QWidget *>(btnModPage), static_cast<QWidget *>(lbPage),
                       static_cast<QWidget *>(lbTotal), static_cast<QWidget *>(lbCount)})
        pageLayout->addWidget(w);
    pageLayout->addStretch();
    rightLayout->addWidget(pnlPage);

    m_gridArea = new QSplitter(Qt::Vertical, right);
    m_gridArea->setChildrenCollapsible(false);
    m_grid = new DbGrid(m_gridArea);
    m_grid->setDataset(m_query);
    // The grid goes in together with its footer; m_gridArea is vertical, so any pane added to it
    // later sits under the grid.
    m_gridArea->addWidget(m_grid->withFooter());
    rightLayout->addWidget(m_gridArea, 1);
    m_body->addWidget(right);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    MoreMenu = new QMenu(this);
    MoreMenu->setObjectName(QStringLiteral("MoreMenu"));

    connect(btnUpPage, &QPushButton::clicked, this, &TfrmBaseListManager::btnUpPageClick);
    connect(btnNextPage, &QPushButton::clicked, this, &TfrmBaseListManager::btnNextPageClick);
    connect(btnModPage, &QPushButton::clicked, this, &TfrmBaseListManager::btnModPageClick);

    // The count label "当前N条" is refreshed whenever the query opens, posts or deletes.
    auto count = [this] { ShowRecordCount(m_query); };
    connect(m_query, &Dataset::afterOpen, this, count);
    connect(m_query, &Dataset::afterPost, this, count);
    connect(m_query, &Dataset::afterDelete, this, count);
    // Without a data module, the font stays as it is and the page size falls back to 100.
    if (dm)
        m_grid->setFontSize(dm->vars.FontSize);
    iPageIndex = 0;
    lbPage->setText(QStringLiteral("第1页"));
    const int pageSize = dm ? dm->vars.iPageSize : 100;
    lbTotal->setText(QStringLiteral("每页%1条").arg(pageSize));
    // The first window is page 0 of pageSize rows and is set before the query is first opened.
    m_query->setFetch(iPageIndex, pageSize);
}

// Closing the query may throw; the exception is swallowed so that the destructor itself never
// throws.
TfrmBaseListManager::~TfrmBaseListManager()
{
    // A page freed without being closed (the main window going away) keeps its layout too.
    if (!m_layoutSaved)
        FormClose();
    try {
        if (m_query)
            m_query->close();
    } catch (const std::exception &) {
    }
}

QToolButton *TfrmBaseListManager::AddToolButton(const QString &name, const QString &caption, int icon)
{
    auto *b = new QToolButton(ttBar);
    b->setObjectName(name);
    b->setText(caption);
    // icon is a QStyle::StandardPixmap value passed as int.
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(52);
    m_toolLayout->insertWidget(m_toolLayout->count() - 1, b);
    return b;
}

QAction *TfrmBaseListManager::AddMenuItem(QMenu *menu, const char *name, const QString &text)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    menu->addAction(a);
    return a;
}

QAction *TfrmBaseListManager::AddMenuItem(QMenu *menu, const char *name, const QString &text, QToolButton *button,
                                          const std::function<void()> &command, const QKeySequence &key)
{
    QAction *a = AddMenuItem(menu, name, text);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // This context makes the key act only while focus is in this form, so several lists open
        // at once do not share one key.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    // The button is captured as a pointer and checked on each trigger, so rights set on it after
    // this call still apply.
    connect(a, &QAction::triggered, this, [button, command] { RunIfAvailable(button, command); });
    return a;
}

void TfrmBaseListManager::AttachPopup(DbGrid *grid)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &pos) { PopupMenu->popup(grid->viewport()->mapToGlobal(pos)); });
}

QAction *TfrmBaseListManager::AttachMoreMenu(QToolButton *button, const char *columnsName)
{
    QAction *columns = AddMenuItem(MoreMenu, columnsName, QStringLiteral("表格列设置"));
    mmDefault = AddMenuItem(MoreMenu, "mmDefault", QStringLiteral("恢复默认表格列宽度"));
    button->setMenu(MoreMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    connect(mmDefault, &QAction::triggered, this, &TfrmBaseListManager::mmDefaultClick);
    return columns;
}

// ISSH decides the colour: a non-null value that converts to false (for example 0) gives red. A
// value of 1, a NULL or a missing column gives an invalid colour.
QColor TfrmBaseListManager::UnapprovedRowColor(const Dataset *q, int row)
{
    const int col = q->fieldIndex(QStringLiteral("ISSH"));
    if (col < 0)
        return {};
    const QVariant v = q->value(row, col);
    if (!v.isNull() && v.isValid() && !v.toBool())
        return QColor(Qt::red);
    return {};
}

// Only std::exception is caught; anything else leaves the slot.
void TfrmBaseListManager::Guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmBaseListManager::OpenInputForm(const std::function<void()> &open)
{
    try {
        open();
    } catch (const std::exception &e) {
        // The message starts with "打开窗体失败。", and the exception's text follows it.
        ShowErrorMsg(QStringLiteral("打开窗体失败。") + ErrorText(e));
    }
}

bool TfrmBaseListManager::HasRecords() const
{
    return m_query && m_query->isOpen() && !m_query->isEmpty();
}

void TfrmBaseListManager::RunIfAvailable(QToolButton *button, const std::function<void()> &command)
{
    // A disabled or explicitly hidden button blocks its command.
    if (button->isEnabled() && !button->isHidden())
        command();
}

void TfrmBaseListManager::ExportGrid()
{
    ToExcel(m_grid, m_query, windowTitle().trimmed());
}

void TfrmBaseListManager::ShowRecordCount(Dataset *ds)
{
    if (ds && ds->isOpen())
        lbCount->setText(QStringLiteral("当前%1条").arg(ds->recordCount()));
}

void TfrmBaseListManager::ResetPage()
{
    iPageIndex = 0;
    lbPage->setText(QStringLiteral("第1页"));
}

// Moves on only while the current page has rows, so paging past the end stops on the first empty
// page. Example: index 2 with rows becomes 3, shown as "第4页".
void TfrmBaseListManager::btnNextPageClick()
{
    if (!m_query->isOpen() || m_query->isEmpty())
        return;
    ++iPageIndex;
    lbPage->setText(QStringLiteral("第%1页").arg(iPageIndex + 1));
    dm->PageQuery(m_query, iPageIndex);
}

void TfrmBaseListManager::btnUpPageClick()
{
    // The index never goes below 0.
    if (iPageIndex == 0)
        return;
    --iPageIndex;
    lbPage->setText(QStringLiteral("第%1页").arg(iPageIndex + 1));
    dm->PageQuery(m_query, iPageIndex);
}

void TfrmBaseListManager::btnModPageClick()
{
    if (!AskPageSize(QStringLiteral("iPageSize")))
        return;
    // AskPageSize returned true, and the size is then read back from dm->vars.iPageSize; the list
    // returns to page one.
    const int size = dm->vars.iPageSize;
    iPageIndex = 0;
    lbTotal->setText(QStringLiteral("每页%1条").arg(size));
    lbPage->setText(QStringLiteral("第1页"));
    dm->PageQuery(m_query, 0);
}

void TfrmBaseListManager::ColumnSettingsClick()
{
    TfrmSetCol dlg(this);
    dlg.ShowMe(m_grid, FTableName, true);
}

void TfrmBaseListManager::mmDefaultClick()
{
    if (!m_query->isOpen())
        return;
    try {
        // Every column given by gridColumns(true) becomes 120 pixels wide, and that becomes the
        // saved layout; any failure is ignored.
        for (int c : m_grid->gridColumns(true))
            m_grid->horizontalHeader()->resizeSection(c, 120);
        m_grid->saveLayout(objectName());
    } catch (const std::exception &) {
    }
}

void TfrmBaseListManager::FormShow()
{
    // A failed load only shows a message, so the layout, field info and rights below are still
    // applied.
    Guarded([this] { LoadFirstPage(); });
    m_grid->restoreLayout(objectName());
    if (!FTableName.isEmpty())
        dm->GetFieldInfo(m_grid, QStringLiteral("FTABLENAME=") + QuotedStr(FTableName.toUpper()));
    if (!FMenuName.isEmpty())
        dm->ModuleIfTrue(FMenuName, this);
}

void TfrmBaseListManager::showEvent(QShowEvent *e)
{
    TfrmBaseManager::showEvent(e);
    // FormShow runs only on the first show, not when the page is shown again.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmBaseListManager::FormClose()
{
    // The flag is set before saving, so the destructor does not save again even if this save
    // failed; nothing is saved while the query is closed.
    m_layoutSaved = true;
    try {
        if (m_query && m_query->isOpen())
            m_grid->saveLayout(objectName());
    } catch (const std::exception &) {
    }
}
