/*
 * Lists the operators held in the shared dm->fdUser dataset in a grid and, for the selected one,
 * builds a checkable tree of module rights from that operator's ZlUserModule rows. A grid click or
 * a current-row change goes through selectRow, which moves fdUser to the row, highlights it and
 * calls LoadRights. FormShow runs once, on the first show, and opens the list. Saving writes every
 * tree node's check state back as CANPOP, and deleting removes the rights rows and the user row in
 * one transaction. Most edits first pass the admin and self checks in othersRefused and
 * isAdminCode.
 */
#include "UnitUserManager.h"
#include "db/UnitDm.h"
#include "UnitEditUser.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/DatasetModel.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Each tree item carries its MAINKEY, UPKEY and IFFORM under these roles; btnSaveClick reads
// KeyRole back to address the row it updates.
enum NodeRole { KeyRole = Qt::UserRole, UpKeyRole, FormRole };

// Shows USESTATE as the words of the operator dialog.
class StateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the exact text "1" reads 使用; any other value, including null or empty, reads 停用.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return value.toString() == QLatin1String("1") ? QStringLiteral("使用") : QStringLiteral("停用");
    }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};
}

TfrmUserManager::TfrmUserManager(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmUserManager"));
    setWindowTitle(QStringLiteral("操作员权限管理"));

    ttBar = new QToolBar(this);
    ttBar->setObjectName(QStringLiteral("ttBar"));
    ttBar->setIconSize(QSize(24, 24));
    btnAdd = toolButton("btnAdd", QStringLiteral("新建"), QStyle::SP_FileIcon);
    btnMod = toolButton("btnMod", QStringLiteral("修改"), QStyle::SP_FileDialogContentsView);
    btnDel = toolButton("btnDel", QStringLiteral("删除"), QStyle::SP_TrashIcon);
    btnRefresh = toolButton("btnRefresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    ttBar->addSeparator();
    btnSave = toolButton("btnSave", QStringLiteral("保存权限"), QStyle::SP_DialogSaveButton);
    btnSelectAll = toolButton("btnSelectAll", QStringLiteral("全选"), QStyle::SP_DialogApplyButton);
    btnClean = toolButton("btnClean", QStringLiteral("全清"), QStyle::SP_DialogResetButton);
    ttBar->addSeparator();
    btnClose = toolButton("btnClose", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);

    // Grid rows are fdUser record numbers one to one, which selectRow and the currentRowChanged
    // handler rely on.
    m_model = new DatasetModel(dm->fdUser, this);
    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(m_model);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setAlternatingRowColors(true);
    DBGrid->verticalHeader()->setDefaultSectionSize(22);
    DBGrid->verticalHeader()->hide();
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    // Owned by the grid; refreshList attaches it to whichever column USESTATE turns out to be.
    m_stateDelegate = new StateDelegate(DBGrid);
    connect(DBGrid, &QTableView::clicked, this, &TfrmUserManager::DBGridCellClick);
    // Keyboard moves reach selectRow here. When selectRow itself moves the grid, fdUser is already
    // on that row, so the recNo test stops a second LoadRights.
    connect(DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (cur.isValid() && cur.row() != dm->fdUser->recNo())
            selectRow(cur.row());
    });

    tvQX = new QTreeWidget(this);
    tvQX->setObjectName(QStringLiteral("tvQX"));
    tvQX->setHeaderHidden(true);
    rbExpand = new QRadioButton(QStringLiteral("全部展开"), this);
    rbExpand->setObjectName(QStringLiteral("rbExpand"));
    rbExpand->setChecked(true);
    rbCollapse = new QRadioButton(QStringLiteral("全部收缩"), this);
    rbCollapse->setObjectName(QStringLiteral("rbCollapse"));
    // toggled fires for both radios on every switch, so each acts only when turned on.
    connect(rbExpand, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            tvQX->expandAll();
    });
    connect(rbCollapse, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            tvQX->collapseAll();
    });

    auto *right = new QWidget(this);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    auto *radios = new QHBoxLayout;
    radios->addWidget(new QLabel(QStringLiteral("操作员权限"), right));
    radios->addStretch();
    radios->addWidget(rbExpand);
    radios->addWidget(rbCollapse);
    rightLay->addLayout(radios);
    rightLay->addWidget(tvQX);
    auto *split = new QSplitter(this);
    split->addWidget(DBGrid);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(ttBar);
    lay->addWidget(split, 1);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmUserManager::btnAddClick);
    connect(btnMod, &QToolButton::clicked, this, &TfrmUserManager::btnModClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmUserManager::btnDelClick);
    connect(btnRefresh, &QToolButton::clicked, this, &TfrmUserManager::btnRefreshClick);
    connect(btnSave, &QToolButton::clicked, this, &TfrmUserManager::btnSaveClick);
    connect(btnSelectAll, &QToolButton::clicked, this, &TfrmUserManager::btnSelectAllClick);
    connect(btnClean, &QToolButton::clicked, this, &TfrmUserManager::btnCleanClick);
    // Closing runs closeEvent, which closes fdUser.
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
}

// Buttons are appended to ttBar in call order, so the constructor's order is the toolbar's order;
// icon is an int cast back to QStyle::StandardPixmap.
QToolButton *TfrmUserManager::toolButton(const char *name, const QString &caption, int icon)
{
    auto *b = new QToolButton(ttBar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(56);
    ttBar->addWidget(b);
    return b;
}

// m_shown makes FormShow run on the first show only; later shows keep the loaded list and tree.
void TfrmUserManager::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmUserManager::FormShow()
{
    // Names ZLUSERINFO, keyed by USERCODE, as the table behind fdUser; set before refreshList
    // reopens the dataset.
    dm->fdUser->setUpdateTable(QStringLiteral("ZLUSERINFO"), {QStringLiteral("USERCODE")});
    refreshList();
    dm->ModuleIfTrue(QStringLiteral("mmOperMan"), this);
}

void TfrmUserManager::refreshList()
{
    // Close then open re-reads the list. On failure the grid layout and tree are left as they
    // were.
    try {
        dm->fdUser->close();
        dm->fdUser->open();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    const QList<QPair<QString, QString>> shown = {{QStringLiteral("USERCODE"), QStringLiteral("操作员编码")},
                                                  {QStringLiteral("USERNAME"), QStringLiteral("操作员名称")},
                                                  {QStringLiteral("USESTATE"), QStringLiteral("状态")},
                                                  {QStringLiteral("USERNOTE"), QStringLiteral("描述说明")}};
    // All columns are hidden first, so only the four listed ones show. moveSection puts each at
    // visual position i, giving the list's order; USERNOTE (i == 3) is 200 px wide and the rest
    // 120. A listed field the dataset lacks is skipped.
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGrid->setColumnHidden(c, true);
    for (int i = 0; i < shown.size(); ++i) {
        const int c = m_model->columnOf(shown[i].first);
        if (c < 0)
            continue;
        m_model->setCaption(shown[i].first, shown[i].second);
        DBGrid->setColumnHidden(c, false);
        DBGrid->horizontalHeader()->moveSection(DBGrid->horizontalHeader()->visualIndex(c), i);
        DBGrid->setColumnWidth(c, i == 3 ? 200 : 120);
    }
    const int state = m_model->columnOf(QStringLiteral("USESTATE"));
    if (state >= 0)
        DBGrid->setItemDelegateForColumn(state, m_stateDelegate);
    // For an empty dataset, -1 makes selectRow do nothing.
    selectRow(dm->fdUser->isEmpty() ? -1 : 0);
}

void TfrmUserManager::selectRow(int row)
{
    // Out-of-range rows are ignored, e.g. a recNo left past the end after a delete.
    if (row < 0 || row >= dm->fdUser->recordCount())
        return;
    // The record is moved before the grid selection, so the currentRowChanged handler sees equal
    // rows and returns.
    dm->fdUser->setRecNo(row);
    DBGrid->selectRow(row);
    LoadRights(selectedCode());
}

void TfrmUserManager::DBGridCellClick(const QModelIndex &index)
{
    if (index.isValid())
        selectRow(index.row());
}

QString TfrmUserManager::selectedCode() const
{
    const Dataset *ds = dm->fdUser;
    // Empty when the dataset is closed or has no rows; callers take empty to mean no selection.
    // The code is trimmed so comparisons with CurUserCode and "admin" ignore surrounding spaces.
    return ds->isOpen() && !ds->isEmpty() ? ds->fieldByName(QStringLiteral("USERCODE")).asString().trimmed() : QString();
}

QString TfrmUserManager::selectedName() const
{
    const Dataset *ds = dm->fdUser;
    return ds->isOpen() && !ds->isEmpty() ? ds->fieldByName(QStringLiteral("USERNAME")).asString().trimmed() : QString();
}

bool TfrmUserManager::isAdminCode(const QString &code)
{
    // Case- and space-insensitive: " Admin " counts as the built-in account.
    return code.trimmed().toLower() == QLatin1String("admin");
}

bool TfrmUserManager::othersRefused(const QString &text)
{
    // Admins may act on anyone, and others only on their own record; otherwise the warning is
    // shown and true tells the caller to stop.
    if (dm->IsAdmin() || selectedCode() == G().CurUserCode.trimmed())
        return false;
    ShowWarnMsg(text);
    return true;
}

void TfrmUserManager::LoadRights(const QString &code)
{
    // A blank code leaves the tree as it is.
    if (code.trimmed().isEmpty())
        return;
    WaitScope wait;
    try {
        // UpKey 0 sorts first, so top-level rows are read first. A row whose UpKey has not been
        // read yet finds no parent in nodes and is placed at top level.
        DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT MAINKEY, UPKEY, MODULECHNAME, IFFORM, CANPOP FROM ZlUserModule "
                                                     "WHERE UserCode=:sCode ORDER BY UpKey, MainKey"),
                                      {{QStringLiteral("sCode"), code.trimmed()}});
        // The tree is cleared only after the query succeeded; if exec throws, the old tree stays.
        tvQX->clear();
        QHash<qint64, QTreeWidgetItem *> nodes;
        while (q.next()) {
            const qint64 key = q.value(0).toLongLong(), up = q.value(1).toLongLong();
            QTreeWidgetItem *parent = up == 0 ? nullptr : nodes.value(up);
            auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvQX);
            node->setText(0, q.value(2).toString().trimmed());
            node->setData(0, KeyRole, key);
            node->setData(0, UpKeyRole, up);
            node->setData(0, FormRole, q.value(3).toInt());
            // Auto-tristate is removed so a parent's check never follows its children; each node
            // keeps its own state and is saved on its own.
            node->setFlags((node->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
            // A CANPOP of 1 is checked; any other value is unchecked.
            node->setCheckState(0, q.value(4).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
            nodes.insert(key, node);
        }
        // New items start collapsed, so the expand choice is applied again after each load.
        if (rbExpand->isChecked())
            tvQX->expandAll();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmUserManager::btnAddClick()
{
    TfrmEditUser form(this);
    // On success, the grid moves to whatever record fdUser is positioned on after AddUser.
    if (form.AddUser())
        selectRow(dm->fdUser->recNo());
}

void TfrmUserManager::btnModClick()
{
    if (selectedCode().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选中表格中的操作员。"));
        return;
    }
    if (othersRefused(QStringLiteral("您不是系统管理员，不能修改其它操作员信息。")))
        return;
    TfrmEditUser form(this);
    form.EditUser(selectedCode());
}

void TfrmUserManager::btnDelClick()
{
    const QString code = selectedCode();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择一个操作员。"));
        return;
    }
    // Deleting needs an admin even for one's own record, unlike modifying.
    if (!dm->IsAdmin()) {
        ShowWarnMsg(QStringLiteral("不是系统管理员，不能删除操作员，请用系统管理员登陆再操作。"));
        return;
    }
    if (isAdminCode(code)) {
        ShowWarnMsg(QStringLiteral("系统内置的管理员帐号不能删除。"));
        return;
    }
    if (!AskYesNo(QStringLiteral("确定要从系统中删除操作员：") + selectedName() + QStringLiteral(" 吗？")))
        return;
    try {
        // The ZlUserModule delete and the fdUser row removal commit together or not at all.
        TransactionGuard tx(*dm->fdCon);
        dm->fdCon->exec(QStringLiteral("DELETE FROM ZlUserModule WHERE UserCode=:sUserCode"),
                        {{QStringLiteral("sUserCode"), code}});
        dm->fdUser->deleteRow();
        tx.commit();
    } catch (const std::exception &) {
        ShowErrorMsg(QStringLiteral("删除失败，请重试。"));
        refreshList(); // show what the database holds after the rollback
        return;
    }
    ShowNoticeMsg(QStringLiteral("已成功删除该操作员。"));
    // After the delete, fdUser's current record becomes the selection; if it is out of range,
    // selectRow ignores it.
    selectRow(dm->fdUser->recNo());
}

void TfrmUserManager::btnRefreshClick()
{
    refreshList();
}

void TfrmUserManager::btnSaveClick()
{
    const QString code = selectedCode();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择一个操作员。"));
        return;
    }
    if (isAdminCode(code)) {
        ShowWarnMsg(QStringLiteral("当前选中的为系统管理员，不能更改权限。"));
        return;
    }
    if (othersRefused(QStringLiteral("您不是系统管理员，不能修改其它操作员信息，请联系管理员来操作。")))
        return;
    if (!AskYesNo(QStringLiteral("确定要更改操作员：") + selectedName() + QStringLiteral(" 的权限吗？")))
        return;
    try {
        TransactionGuard tx(*dm->fdCon);
        const QString upd = QStringLiteral("UPDATE ZLUserModule SET CANPOP=:p1 WHERE MAINKEY=:P2 AND USERCODE=:P3");
        // The iterator visits every item, nested ones included, and issues one UPDATE per node:
        // checked gives 1, anything else 0.
        for (QTreeWidgetItemIterator it(tvQX); *it; ++it)
            dm->fdCon->exec(upd, {{QStringLiteral("p1"), (*it)->checkState(0) == Qt::Checked ? 1 : 0},
                                  {QStringLiteral("P2"), (*it)->data(0, KeyRole)},
                                  {QStringLiteral("P3"), code}});
        tx.commit();
    } catch (const std::exception &) {
        ShowErrorMsg(QStringLiteral("保存操作员权限失败，请重试。"));
        return;
    }
    // The notice tells the user the new rights apply only after the operator logs in again.
    ShowNoticeMsg(QStringLiteral("操作员权限已分配成功，该操作员在下次登陆系统后设置方可生效。"));
}

void TfrmUserManager::btnSelectAllClick()
{
    if (othersRefused(QStringLiteral("您不是系统管理员，不能更改其它操作员信息，请联系管理员来操作。")))
        return;
    // The permission check comes first, so a non-admin acting on another operator gets that
    // warning before the admin-account one.
    if (isAdminCode(selectedCode())) {
        ShowWarnMsg(QStringLiteral("当前选中的为系统管理员，具有最高权限，不需再执行此操作。"));
        return;
    }
    setAllChecked(true);
}

void TfrmUserManager::btnCleanClick()
{
    if (othersRefused(QStringLiteral("您不是管理员，不能更改其它操作员信息，请联系管理员来操作。")))
        return;
    if (isAdminCode(selectedCode())) {
        ShowWarnMsg(QStringLiteral("系统管理员为内置账号，不能修改权限。"));
        return;
    }
    setAllChecked(false);
}

void TfrmUserManager::setAllChecked(bool on)
{
    // Every node is set directly, parents included, since tristate propagation is off.
    for (QTreeWidgetItemIterator it(tvQX); *it; ++it)
        (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TfrmUserManager::closeEvent(QCloseEvent *e)
{
    // fdUser is closed so the next FormShow reopens it afresh.
    dm->fdUser->close();
    TfrmBase::closeEvent(e);
}
