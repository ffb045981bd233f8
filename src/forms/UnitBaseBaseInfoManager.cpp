#include "UnitBaseBaseInfoManager.h"
#include "DbGrid.h"
#include "FormRoutines.h"
#include "UnitSetCol.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmBaseBaseInfoManager::TfrmBaseBaseInfoManager(Dataset *query, QWidget *parent)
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
    btnClass = AddToolButton(QStringLiteral("btnClass"), QStringLiteral("分类操作"), QStyle::SP_DirIcon);
    btnAdd = AddToolButton(QStringLiteral("btnAdd"), QStringLiteral("    新增    "), QStyle::SP_FileIcon);
    btnMod = AddToolButton(QStringLiteral("btnMod"), QStringLiteral("修改"), QStyle::SP_FileDialogDetailedView);
    btnDel = AddToolButton(QStringLiteral("btnDel"), QStringLiteral("删除"), QStyle::SP_TrashIcon);
    btnView = AddToolButton(QStringLiteral("btnView"), QStringLiteral("查看"), QStyle::SP_FileDialogContentsView);
    btnRefresh = AddToolButton(QStringLiteral("btnRefresh"), QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    btnExcel = AddToolButton(QStringLiteral("btnExcel"), QStringLiteral("导出"), QStyle::SP_DialogSaveButton);
    btnPrint = AddToolButton(QStringLiteral("btnPrint"), QStringLiteral("打印"), QStyle::SP_FileDialogListView);
    btnSet = AddToolButton(QStringLiteral("btnSet"), QStringLiteral("更多"), QStyle::SP_FileDialogInfoView);
    btnClose = AddToolButton(QStringLiteral("btnClose"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    m_toolLayout->addStretch();
    btnView->hide();
    btnPrint->hide();
    btnPrint->setEnabled(false);
    main->addWidget(ttBar);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    main->addWidget(line);

    m_stripLayout = new QVBoxLayout;
    m_stripLayout->setSpacing(0);
    main->addLayout(m_stripLayout);

    m_body = new QSplitter(Qt::Horizontal, this);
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

    DBGrid = new DbGrid(right);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setDataset(m_query);
    rightLayout->addWidget(DBGrid->withFooter(), 1);
    m_body->addWidget(right);

    // Menus. The context menu and the shortcuts act only through the toolbar's state, so that
    // the operator's rights reach them.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [&](QMenu *menu, const char *name, const QString &text, const QKeySequence &key = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        menu->addAction(a);
        return a;
    };
    N1 = item(PopupMenu, "N1", QStringLiteral("新增记录"), QKeySequence(QStringLiteral("Ctrl+A")));
    N2 = item(PopupMenu, "N2", QStringLiteral("修改记录"), QKeySequence(QStringLiteral("Ctrl+M")));
    N3 = item(PopupMenu, "N3", QStringLiteral("删除记当"), QKeySequence(QStringLiteral("Ctrl+D")));
    N4 = item(PopupMenu, "N4", QStringLiteral("查看记录"));
    N5 = item(PopupMenu, "N5", QStringLiteral("刷新记录"));
    PopupMenu->addSeparator();
    N6 = item(PopupMenu, "N6", QStringLiteral("导出EXCEL文件"), QKeySequence(QStringLiteral("Ctrl+E")));
    N7 = item(PopupMenu, "N7", QStringLiteral("打印报表"));
    N7->setVisible(false);
    PopupMenu->addSeparator();
    N12 = item(PopupMenu, "N12", QStringLiteral("关闭当前窗口"));
    connect(N1, &QAction::triggered, this, [this] { RunIfAvailable(btnAdd, &TfrmBaseBaseInfoManager::btnAddClick); });
    connect(N2, &QAction::triggered, this, [this] { RunIfAvailable(btnMod, &TfrmBaseBaseInfoManager::btnModClick); });
    connect(N3, &QAction::triggered, this, [this] { RunIfAvailable(btnDel, &TfrmBaseBaseInfoManager::btnDelClick); });
    connect(N4, &QAction::triggered, this, [this] { RunIfAvailable(btnView, &TfrmBaseBaseInfoManager::btnViewClick); });
    connect(N5, &QAction::triggered, this, [this] { RunIfAvailable(btnRefresh, &TfrmBaseBaseInfoManager::btnRefreshClick); });
    connect(N6, &QAction::triggered, this, [this] { RunIfAvailable(btnExcel, &TfrmBaseBaseInfoManager::btnExcelClick); });
    connect(N7, &QAction::triggered, this, [this] { RunIfAvailable(btnPrint, &TfrmBaseBaseInfoManager::btnPrintClick); });
    connect(N12, &QAction::triggered, this, [this] { RunIfAvailable(btnClose, &TfrmBaseBaseInfoManager::btnCloseClick); });
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenu->popup(DBGrid->viewport()->mapToGlobal(pos));
    });

    MoreMenu = new QMenu(this);
    MoreMenu->setObjectName(QStringLiteral("MoreMenu"));
    N8 = item(MoreMenu, "N8", QStringLiteral("表格列设置"));
    mmDefault = item(MoreMenu, "mmDefault", QStringLiteral("恢复默认表格列宽度"));
    btnSet->setMenu(MoreMenu);
    btnSet->setPopupMode(QToolButton::InstantPopup);
    connect(N8, &QAction::triggered, this, &TfrmBaseBaseInfoManager::N8Click);
    connect(mmDefault, &QAction::triggered, this, &TfrmBaseBaseInfoManager::mmDefaultClick);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnAddClick);
    connect(btnMod, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnModClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnDelClick);
    connect(btnView, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnViewClick);
    connect(btnRefresh, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnRefreshClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnExcelClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnPrintClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnCloseClick);
    connect(btnUpPage, &QPushButton::clicked, this, &TfrmBaseBaseInfoManager::btnUpPageClick);
    connect(btnNextPage, &QPushButton::clicked, this, &TfrmBaseBaseInfoManager::btnNextPageClick);
    connect(btnModPage, &QPushButton::clicked, this, &TfrmBaseBaseInfoManager::btnModPageClick);
    connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TfrmBaseBaseInfoManager::DBGridDblClick);

    // FormCreate
    auto count = [this] { ShowRecordCount(m_query); };
    connect(m_query, &Dataset::afterOpen, this, count);
    connect(m_query, &Dataset::afterPost, this, count);
    connect(m_query, &Dataset::afterDelete, this, count);
    if (dm)
        DBGrid->setFontSize(dm->vars.FontSize);
    iPageIndex = 0;
    lbPage->setText(QStringLiteral("第1页"));
    const int pageSize = dm ? dm->vars.iPageSize : 100;
    lbTotal->setText(QStringLiteral("每页%1条").arg(pageSize));
    m_query->setFetch(iPageIndex, pageSize);
}

TfrmBaseBaseInfoManager::~TfrmBaseBaseInfoManager()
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

QToolButton *TfrmBaseBaseInfoManager::AddToolButton(const QString &name, const QString &caption, int icon)
{
    auto *b = new QToolButton(ttBar);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(52);
    m_toolLayout->addWidget(b);
    return b;
}

void TfrmBaseBaseInfoManager::Guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmBaseBaseInfoManager::OpenInputForm(const std::function<void()> &open)
{
    try {
        open();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("打开窗体失败。") + ErrorText(e));
    }
}

bool TfrmBaseBaseInfoManager::HasRecords() const
{
    return m_query && m_query->isOpen() && !m_query->isEmpty();
}

bool TfrmBaseBaseInfoManager::DeleteCurrentRow(const QString &question)
{
    if (!AskYesNo(question))
        return false;
    try {
        m_query->deleteRow();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("删除失败。错误信息：") + ErrorText(e));
        return false;
    }
    return true;
}

void TfrmBaseBaseInfoManager::RunIfAvailable(QToolButton *button, void (TfrmBaseBaseInfoManager::*command)())
{
    if (button->isEnabled() && !button->isHidden())
        (this->*command)();
}

void TfrmBaseBaseInfoManager::btnAddClick() { Guarded([this] { AddRecord(); }); }
void TfrmBaseBaseInfoManager::btnModClick() { Guarded([this] { EditRecord(); }); }
void TfrmBaseBaseInfoManager::btnDelClick() { Guarded([this] { DelRecord(); }); }
void TfrmBaseBaseInfoManager::btnViewClick() { Guarded([this] { ViewRecord(); }); }
void TfrmBaseBaseInfoManager::btnRefreshClick() { Guarded([this] { RefreshRecord(QString()); }); }
void TfrmBaseBaseInfoManager::btnExcelClick() { Guarded([this] { ExportGrid(); }); }
void TfrmBaseBaseInfoManager::btnPrintClick() { Guarded([this] { PrintRecord(); }); }
void TfrmBaseBaseInfoManager::btnCloseClick() { close(); }

void TfrmBaseBaseInfoManager::DBGridDblClick()
{
    RunIfAvailable(btnMod, &TfrmBaseBaseInfoManager::btnModClick);
}

QString TfrmBaseBaseInfoManager::ListWhere(const QString &AWhere) const
{
    return AWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE 1=1") : AWhere;
}

void TfrmBaseBaseInfoManager::RefreshRecord(const QString &AWhere)
{
    WaitScope wait;
    ResetPage();
    m_query->close();
    m_query->setFetch(iPageIndex, dm->vars.iPageSize);
    m_query->setSql(CutWhereClause(m_query->sql()) + ListWhere(AWhere) + FOrderBy);
    m_query->open();
    AfterRefresh();
}

void TfrmBaseBaseInfoManager::ExportGrid()
{
    ToExcel(DBGrid, m_query, windowTitle().trimmed());
}

void TfrmBaseBaseInfoManager::ShowRecordCount(Dataset *ds)
{
    if (ds && ds->isOpen())
        lbCount->setText(QStringLiteral("当前%1条").arg(ds->recordCount()));
}

void TfrmBaseBaseInfoManager::ResetPage()
{
    iPageIndex = 0;
    lbPage->setText(QStringLiteral("第1页"));
}

void TfrmBaseBaseInfoManager::btnNextPageClick()
{
    if (!m_query->isOpen() || m_query->isEmpty())
        return;
    ++iPageIndex;
    lbPage->setText(QStringLiteral("第%1页").arg(iPageIndex + 1));
    dm->PageQuery(m_query, iPageIndex);
}

void TfrmBaseBaseInfoManager::btnUpPageClick()
{
    if (iPageIndex == 0)
        return;
    --iPageIndex;
    lbPage->setText(QStringLiteral("第%1页").arg(iPageIndex + 1));
    dm->PageQuery(m_query, iPageIndex);
}

void TfrmBaseBaseInfoManager::btnModPageClick()
{
    if (!AskPageSize(QStringLiteral("iPageSize")))
        return;
    const int size = dm->vars.iPageSize;
    iPageIndex = 0;
    lbTotal->setText(QStringLiteral("每页%1条").arg(size));
    lbPage->setText(QStringLiteral("第1页"));
    dm->PageQuery(m_query, 0);
}

void TfrmBaseBaseInfoManager::N8Click()
{
    TfrmSetCol dlg(this);
    dlg.ShowMe(DBGrid, FTableName, true);
}

void TfrmBaseBaseInfoManager::mmDefaultClick()
{
    if (!m_query->isOpen())
        return;
    try {
        for (int c : DBGrid->gridColumns(true))
            DBGrid->horizontalHeader()->resizeSection(c, 120);
        DBGrid->saveLayout(objectName());
    } catch (const std::exception &) {
    }
}

void TfrmBaseBaseInfoManager::LoadFirstPage()
{
    RefreshRecord(QString());
}

void TfrmBaseBaseInfoManager::FormShow()
{
    Guarded([this] { LoadFirstPage(); });
    DBGrid->restoreLayout(objectName());
    if (!FTableName.isEmpty())
        dm->GetFieldInfo(DBGrid, QStringLiteral("FTABLENAME=") + QuotedStr(FTableName.toUpper()));
    if (!FMenuName.isEmpty())
        dm->ModuleIfTrue(FMenuName, this);
}

void TfrmBaseBaseInfoManager::showEvent(QShowEvent *e)
{
    TfrmBaseManager::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmBaseBaseInfoManager::FormClose()
{
    m_layoutSaved = true;
    try {
        if (m_query && m_query->isOpen())
            DBGrid->saveLayout(objectName());
    } catch (const std::exception &) {
    }
}
