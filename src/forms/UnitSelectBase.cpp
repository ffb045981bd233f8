/*
 * Runs the shared picker dialog behind the customer, employee and goods pickers: a class tree on
 * the left, and on the right a search box over a paged, read-only grid bound to the caller's
 * dataset. Picking a class, entering a search key or adding a record all go through LoadRecords,
 * which rebuilds the dataset's SQL, always keeps only active records and always returns to page 1.
 * The tree's pop-up menu runs class commands through classCommand, which reloads the tree and then
 * the list. An event filter on the search box, tree and grid carries the keyboard flow: Enter
 * searches or picks, Down enters the grid, Up on its first row goes back.
 */
#include "UnitSelectBase.h"
#include "ClassTree.h"
#include "DbGrid.h"
#include "FormRoutines.h"
#include "db/MenuRight.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QSignalBlocker>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Registry of the "新增" opener for each table, created on first use and shared by every picker;
// keys are upper-case table names.
QMap<QString, std::function<void(QWidget *)>> &addForms()
{
    static QMap<QString, std::function<void(QWidget *)>> forms;
    return forms;
}
}

void TfrmSelectBase::SetAddForm(const QString &tableName, std::function<void(QWidget *)> open)
{
    // A second registration for the same table replaces the first.
    addForms().insert(tableName.toUpper(), std::move(open));
}

TfrmSelectBase::TfrmSelectBase(Dataset *query, const Setup &setup, QWidget *parent)
    : TfrmBase(parent), Query(query), m_setup(setup)
{
    resize(820, 520);
    // Auto-default is turned off so that Enter in the search box or the grid is left to the event
    // filter instead of pressing a button.
    auto newButton = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    btnSelect = newButton(QStringLiteral("btnSelect"), QStringLiteral("       选择       "));
    btnAddUnit = newButton(QStringLiteral("btnAddUnit"), QStringLiteral("新增"));
    btnClose = newButton(QStringLiteral("btnClose"), QStringLiteral("关闭"));
    btnUpPage = newButton(QStringLiteral("btnUpPage"), QStringLiteral("<<上一页"));
    btnNextPage = newButton(QStringLiteral("btnNextPage"), QStringLiteral("下一页>>"));
    btnModPage = newButton(QStringLiteral("btnModPage"), QStringLiteral("修改每页行数"));
    m_tools = new QHBoxLayout;
    m_tools->addWidget(btnSelect);
    m_tools->addWidget(btnAddUnit);
    m_tools->addStretch();
    // Toolbar order is 选择, 新增, stretch, 关闭; addToolButton inserts at index 2, which puts extra
    // buttons just before the stretch.
    m_tools->addWidget(btnClose);

    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(setup.searchName);
    edtSearch->setPlaceholderText(setup.hint);
    SetEnterAction(edtSearch);
    edtSearch->installEventFilter(this);

    tvClass = new QTreeWidget(this);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    // The menu key sends its context-menu event to the tree itself, while a right click sends it
    // to the viewport, so both need the filter.
    tvClass->installEventFilter(this);            // the menu key
    tvClass->viewport()->installEventFilter(this); // the right button
    TreeMenu = new QMenu(this);
    TreeMenu->setObjectName(QStringLiteral("TreeMenu"));
    const auto treeItem = [this](const char *name, const QString &text, const std::function<bool()> &run) {
        QAction *a = TreeMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        // The command is copied into the slot; classCommand decides from its result whether the
        // tree and list are reloaded.
        connect(a, &QAction::triggered, this, [this, run] { classCommand(run); });
        return a;
    };
    const QString &classTable = m_setup.classTable;
    // classTable is a reference into m_setup, but these lambdas capture it by value, so each
    // command holds its own copy of the table name.
    mmRootAdd = treeItem("mmRootAdd", QStringLiteral("新增同级分类"), [this, classTable] {
        AddSameLevelClass(classTable, tvClass);
        return true;
    });
    mmSubAdd = treeItem("mmSubAdd", QStringLiteral("新增下级分类"), [this, classTable] {
        AddSubClass(classTable, tvClass);
        return true;
    });
    mmEditClass = treeItem("mmEditClass", QStringLiteral("修改当前分类"), [this, classTable] {
        RenameClass(classTable, tvClass);
        return true;
    });
    mmDelClass = treeItem("mmDelClass", QStringLiteral("删除当前分类"),
                          [this, classTable] { return AskDeleteClass(classTable, tvClass); });
    TreeMenu->addSeparator();
    // Refresh does nothing itself but returns true, so classCommand reloads the tree and the list.
    mmRefreshClass = treeItem("mmRefreshClass", QStringLiteral("刷新类别"), [] { return true; });
    // As the lists' class command: the list's page and its "分类操作" right.
    const bool mayEditClasses = setup.classEntry.isEmpty()
                                || (MenuEntryRight(setup.classEntry).value_or(true)
                                    && PageControlRight(setup.classEntry, QStringLiteral("btnClass")).value_or(true));
    // Only the four editing commands depend on the rights; refresh stays enabled. A right that
    // MenuEntryRight or PageControlRight cannot answer counts as granted, because of
    // value_or(true).
    for (QAction *a : {mmRootAdd, mmSubAdd, mmEditClass, mmDelClass})
        a->setEnabled(mayEditClasses);

    gdGrid = new DbGrid(this);
    gdGrid->setObjectName(QStringLiteral("gdGrid"));
    gdGrid->setDataset(query);
    SetEnterAction(gdGrid);
    gdGrid->installEventFilter(this);

    lbTotal = new QLabel(this);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    lbPage = new QLabel(this);
    lbPage->setObjectName(QStringLiteral("lbPage"));
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    auto *paging = new QHBoxLayout;
    paging->addWidget(lbTotal);
    paging->addWidget(lbPage);
    paging->addWidget(lbCount);
    paging->addStretch();
    paging->addWidget(btnUpPage);
    paging->addWidget(btnNextPage);
    paging->addWidget(btnModPage);

    auto *right = new QWidget(this);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    rightLay->addWidget(edtSearch);
    rightLay->addWidget(gdGrid);
    rightLay->addLayout(paging);
    auto *split = new QSplitter(this);
    split->addWidget(tvClass);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 620});
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(m_tools);
    lay->addWidget(split);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmSelectBase::btnSelectClick);
    connect(btnAddUnit, &QPushButton::clicked, this, &TfrmSelectBase::btnAddUnitClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnUpPage, &QPushButton::clicked, this, &TfrmSelectBase::btnUpPageClick);
    connect(btnNextPage, &QPushButton::clicked, this, &TfrmSelectBase::btnNextPageClick);
    connect(btnModPage, &QPushButton::clicked, this, &TfrmSelectBase::btnModPageClick);
    connect(gdGrid, &QAbstractItemView::doubleClicked, this, &TfrmSelectBase::btnSelectClick);
    // The count label follows every open of the query, including page changes, so it shows the
    // rows of the current page.
    connect(query, &Dataset::afterOpen, this, [this] { lbCount->setText(QStringLiteral("当前%1条").arg(Query->recordCount())); });

    // 新增 is enabled only when an opener is registered for this table and, if menuEntry is set,
    // that entry's right does not deny it.
    btnAddUnit->setEnabled(addForms().contains(setup.tableName.toUpper())
                           && (setup.menuEntry.isEmpty() || MenuEntryRight(setup.menuEntry).value_or(true)));
    resetPage();
    lbTotal->setText(QStringLiteral("每页%1条").arg(dm->vars.iPageSize));
    // Sets the first fetch to start at row 0 with the configured page size; LoadRecords sets it
    // again before each reload.
    query->setFetch(0, dm->vars.iPageSize);
    setFocusProxy(edtSearch);
}

void TfrmSelectBase::addToolButton(QPushButton *b)
{
    // Index 2 is the slot just after 新增, in front of the stretch.
    m_tools->insertWidget(2, b);
}

void TfrmSelectBase::resetPage()
{
    iPageIndex = 0;
    lbPage->setText(QStringLiteral("第1页"));
}

void TfrmSelectBase::Prepare()
{
    // Runs once the dialog is shown, and is called by the subclasses from their first showEvent.
    LoadClassTree(m_setup.classTable, tvClass);
    gdGrid->restoreLayout(objectName());
    // Field captions are looked up with a condition on the upper-case table name, quoted by
    // QuotedStr.
    dm->GetFieldInfo(gdGrid, QStringLiteral("FTABLENAME=") + QuotedStr(m_setup.tableName.toUpper()));
    // Typing looks for a record among all of them, not only the loaded page.
    edtSearch->setFocus();
}

void TfrmSelectBase::LoadRecords(const QString &sWhere)
{
    // The page is reset before the load, so the label reads page 1 even when the load fails.
    resetPage();
    try {
        Query->close();
        Query->setFetch(0, dm->vars.iPageSize);
        // With stateField CUSSTATE, keyField CUSCODE and a class condition, the SQL becomes the
        // CutWhereClause result + " WHERE CUSSTATE=TRUE  AND ClassID IN(...) ORDER BY CUSCODE"; an
        // empty sWhere keeps only the state filter.
        Query->setSql(CutWhereClause(Query->sql()) + QStringLiteral(" WHERE %1=TRUE ").arg(m_setup.stateField) + sWhere
                      + QStringLiteral(" ORDER BY ") + m_setup.keyField);
        Query->open();
    } catch (const std::exception &e) {
        // Only exceptions derived from std::exception are caught here; the message goes through
        // the virtual ShowLoadError so each picker can choose its kind of message.
        ShowLoadError(ErrorText(e));
    }
}

void TfrmSelectBase::ShowLoadError(const QString &text)
{
    ShowErrorMsg(text);
}

void TfrmSelectBase::tvClassChange(QTreeWidgetItem *node)
{
    // A missing node or a node without text does not change the list.
    if (!node || node->text(0).isEmpty())
        return;
    const auto note = NoteOf(node);
    // When NoteOf gives a value for the node, the list is limited to the class IDs from
    // ClassIdList; otherwise every active record is loaded.
    LoadRecords(note ? QStringLiteral(" AND ClassID IN(") + ClassIdList(node) + QStringLiteral(")") : QString());
}

void TfrmSelectBase::classCommand(const std::function<bool()> &run)
{
    // A command that reports false, for example a delete the user declines, leaves both the tree
    // and the list as they are.
    if (!run())
        return;
    {
        // The pickers connect currentItemChanged to tvClassChange, so blocking signals keeps the
        // rebuild from reloading the list for each item that becomes current; the list is then
        // loaded once below.
        const QSignalBlocker quiet(tvClass);
        LoadClassTree(m_setup.classTable, tvClass);
    }
    tvClassChange(tvClass->currentItem());
}

void TfrmSelectBase::popupTreeMenu(const QContextMenuEvent *e)
{
    QPoint at = e->pos();
    if (e->reason() == QContextMenuEvent::Mouse) {
        // The commands act on the class clicked.
        QTreeWidgetItem *node = tvClass->itemAt(at);
        // The clicked item becomes current with signals blocked and the list is then loaded
        // directly, so the list is loaded only once.
        if (node && node != tvClass->currentItem()) {
            {
                const QSignalBlocker quiet(tvClass);
                tvClass->setCurrentItem(node);
            }
            tvClassChange(node);
        }
    } else if (QTreeWidgetItem *node = tvClass->currentItem()) {
        // When the menu key is used, the menu opens under the current item instead of at the event
        // position.
        at = tvClass->visualItemRect(node).bottomLeft();
    }
    TreeMenu->popup(tvClass->viewport()->mapToGlobal(at));
}

void TfrmSelectBase::search()
{
    const QString key = edtSearch->text().trimmed();
    // The key is remembered even when it is empty. Example: after searching "abc" the user clears
    // the box and presses Enter; "" differs from "abc", so search runs, stores "" and loads
    // nothing, and a second Enter then picks the current row.
    m_searched = key;
    if (key.isEmpty())
        return;
    // The key is wrapped in % and quoted, so for "abc" every LIKE in the subclass's condition
    // receives the quoted text %abc%.
    LoadRecords(SearchWhere(QuotedStr(QLatin1Char('%') + key + QLatin1Char('%'))));
}

bool TfrmSelectBase::HasRecords()
{
    // A closed query or an empty page both produce the table's empty-list warning.
    if (Query->isOpen() && !Query->isEmpty())
        return true;
    ShowWarnMsg(m_setup.emptyMessage);
    return false;
}

void TfrmSelectBase::Choose()
{
    // The flag is set before accept because the static Pick helpers read FIsSelect after exec
    // returns.
    FIsSelect = true;
    accept();
}

void TfrmSelectBase::btnSelectClick()
{
    if (HasRecords())
        Choose();
}

void TfrmSelectBase::btnAddUnitClick()
{
    // Without a registered opener the button does nothing, and the list is not reloaded either.
    const auto open = addForms().value(m_setup.tableName.toUpper());
    if (!open)
        return;
    Dataset *input = m_setup.inputQuery;
    // The input dataset is opened here only if it was closed, and with a condition that matches no
    // rows; only a dataset opened here is closed afterwards, so one the caller left open stays
    // open.
    const bool openedHere = !input->isOpen();
    try {
        if (openedHere) {
            input->setSql(CutWhereClause(input->sql()) + QStringLiteral(" WHERE 1=2"));
            input->open();
        }
        open(this);
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("打开窗体失败。") + ErrorText(e));
    }
    if (openedHere)
        input->close();
    // Runs even when opening the form failed; it drops any class or search filter and shows all
    // active records on page 1.
    LoadRecords(QString());
}

void TfrmSelectBase::btnNextPageClick()
{
    // There is no next page while the query is closed or the current page is empty.
    if (!Query->isOpen() || Query->isEmpty())
        return;
    ++iPageIndex;
    // iPageIndex counts from 0, so index 2 is shown as 第3页.
    lbPage->setText(QStringLiteral("第%1页").arg(iPageIndex + 1));
    dm->PageQuery(Query, iPageIndex);
}

void TfrmSelectBase::btnUpPageClick()
{
    // Unlike Next, Up still works from an empty page beyond the first. Example: index 3 with no
    // rows goes back to index 2 and shows 第3页.
    if ((!Query->isOpen() || Query->isEmpty()) && iPageIndex == 0)
        return;
    if (iPageIndex > 0)
        --iPageIndex;
    lbPage->setText(QStringLiteral("第%1页").arg(iPageIndex + 1));
    dm->PageQuery(Query, iPageIndex);
}

bool TfrmSelectBase::eventFilter(QObject *obj, QEvent *ev)
{
    // The event is consumed so the tree shows no menu of its own.
    if ((obj == tvClass || obj == tvClass->viewport()) && ev->type() == QEvent::ContextMenu) {
        popupTreeMenu(static_cast<QContextMenuEvent *>(ev));
        return true;
    }
    // Entering the search box starts a new search.
    if (obj == edtSearch && ev->type() == QEvent::FocusIn) {
        // Clearing m_searched with the box means the first Enter on an empty box picks the current
        // row, while any typed key counts as new and starts a search.
        edtSearch->clear();
        m_searched.clear();
    }
    if (ev->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(ev);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Enter searches for a new key; on the key just searched for (or none) it chooses the
        // current record.
        if (obj == edtSearch && enter) {
            if (edtSearch->text().trimmed() != m_searched)
                search();
            else
                btnSelectClick();
            return true;
        }
        if (obj == edtSearch && (k->key() == Qt::Key_Down || k->key() == Qt::Key_PageDown)) {
            gdGrid->setFocus();
            // If the grid has rows but no current index, the first row becomes current so that
            // Enter has a record to pick.
            if (!gdGrid->currentIndex().isValid() && gdGrid->model()->rowCount() > 0)
                gdGrid->setCurrentIndex(gdGrid->model()->index(0, 0));
            return true;
        }
        // Up on the first row goes back to the search box.
        if (obj == gdGrid && k->key() == Qt::Key_Up && k->modifiers() == Qt::NoModifier
            && gdGrid->currentIndex().row() <= 0) {
            // The test row() <= 0 also covers an invalid index, whose row is -1.
            edtSearch->setFocus();
            return true;
        }
        if (obj == gdGrid && enter) {
            btnSelectClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(obj, ev);
}

void TfrmSelectBase::done(int r)
{
    try {
        // A failure while saving the layout is swallowed so the dialog still closes with its
        // result.
        gdGrid->saveLayout(objectName());
    } catch (const std::exception &) {
    }
    TfrmBase::done(r);
}

void TfrmSelectBase::btnModPageClick()
{
    // Nothing changes unless AskPageSize reports that a new size was set; the size is then read
    // back from dm->vars.iPageSize.
    if (!AskPageSize(PageSizeKey()))
        return;
    lbTotal->setText(QStringLiteral("每页%1条").arg(dm->vars.iPageSize));
    resetPage();
    // An open list is fetched again from page 0 at the new size; a closed one takes the size at
    // its next LoadRecords.
    if (Query->isOpen())
        dm->PageQuery(Query, 0);
}
