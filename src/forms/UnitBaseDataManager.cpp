/*
 * Builds the toolbar, context menu and grid wiring that every bill list shares. The constructor
 * adds eleven tool buttons to the base's toolbar and treats the base's grid as DBGridMain. It then
 * adds menu items that each run a button's command only while that button is enabled and not
 * hidden. Each button slot wraps a virtual command such as AddRecord or ConfirRecord in Guarded,
 * so an exception from a derived list becomes an error message. Derived lists override only those
 * virtual commands, and the wiring here stays the same.
 */
#include "UnitBaseDataManager.h"
#include "DbGrid.h"
#include <QAction>
#include <QMenu>
#include <QStyle>

TfrmBaseDataManager::TfrmBaseDataManager(Dataset *query, QWidget *parent) : TfrmBaseListManager(query, parent)
{
    // AddToolButton inserts each button before the toolbar's trailing stretch, so the buttons show
    // left to right in the order of these calls.
    btnAdd = AddToolButton(QStringLiteral("btnAdd"), QStringLiteral("    新建    "), QStyle::SP_FileIcon);
    btnMod = AddToolButton(QStringLiteral("btnMod"), QStringLiteral("修改"), QStyle::SP_FileDialogDetailedView);
    btnDel = AddToolButton(QStringLiteral("btnDel"), QStringLiteral("删除"), QStyle::SP_TrashIcon);
    btnView = AddToolButton(QStringLiteral("btnView"), QStringLiteral("查看"), QStyle::SP_FileDialogContentsView);
    btnRefresh = AddToolButton(QStringLiteral("btnRefresh"), QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    btnExcel = AddToolButton(QStringLiteral("btnExcel"), QStringLiteral("导出"), QStyle::SP_DialogSaveButton);
    btnPrint = AddToolButton(QStringLiteral("btnPrint"), QStringLiteral("打印"), QStyle::SP_FileDialogListView);
    btnSh = AddToolButton(QStringLiteral("btnSh"), QStringLiteral("审核"), QStyle::SP_DialogApplyButton);
    btnNoSh = AddToolButton(QStringLiteral("btnNoSh"), QStringLiteral("去审"), QStyle::SP_DialogCancelButton);
    btnSet = AddToolButton(QStringLiteral("btnSet"), QStringLiteral("更多"), QStyle::SP_FileDialogInfoView);
    btnClose = AddToolButton(QStringLiteral("btnClose"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton);

    // DBGridMain is the grid the base already built and bound to the query, so the settings below
    // act on the list's own grid.
    DBGridMain = m_grid;
    DBGridMain->setObjectName(QStringLiteral("DBGridMain"));
    // Each row's text colour comes from the virtual DBGridMainGetCellParams, so a derived list can
    // colour rows by its own rule.
    DBGridMain->setRowTextColor([this](int row) { return DBGridMainGetCellParams(row); });

    // The context menu and the shortcuts act only while their button is enabled, so that the
    // operator's rights reach them.
    const auto key = [](const char *k) { return QKeySequence(QLatin1String(k)); };
    // Each item goes through RunIfAvailable with its button, so disabling or hiding a button (for
    // example btnAdd) also blocks its menu item and its key (Ctrl+A). Keys are added to the form
    // itself and act only while focus is inside it.
    N1 = AddMenuItem(PopupMenu, "N1", QStringLiteral("新增单据"), btnAdd, [this] { btnAddClick(); }, key("Ctrl+A"));
    N2 = AddMenuItem(PopupMenu, "N2", QStringLiteral("修改单据"), btnMod, [this] { btnModClick(); }, key("Ctrl+M"));
    N3 = AddMenuItem(PopupMenu, "N3", QStringLiteral("删除单据"), btnDel, [this] { btnDelClick(); }, key("Ctrl+D"));
    N4 = AddMenuItem(PopupMenu, "N4", QStringLiteral("查看单据"), btnView, [this] { btnViewClick(); }, {});
    N5 = AddMenuItem(PopupMenu, "N5", QStringLiteral("刷新单据"), btnRefresh, [this] { btnRefreshClick(); }, {});
    PopupMenu->addSeparator();
    N7 = AddMenuItem(PopupMenu, "N7", QStringLiteral("导出EXCEL文件"), btnExcel, [this] { btnExcelClick(); }, {});
    N8 = AddMenuItem(PopupMenu, "N8", QStringLiteral("打印报表"), btnPrint, [this] { btnPrintClick(); }, {});
    PopupMenu->addSeparator();
    N15 = AddMenuItem(PopupMenu, "N15", QStringLiteral("审核当前单据"), btnSh, [this] { btnShClick(); }, key("Ctrl+S"));
    N16 = AddMenuItem(PopupMenu, "N16", QStringLiteral("去审当前单据"), btnNoSh, [this] { btnNoShClick(); }, key("Ctrl+O"));
    PopupMenu->addSeparator();
    N18 = AddMenuItem(PopupMenu, "N18", QStringLiteral("关闭当前窗口"), btnClose, [this] { btnCloseClick(); }, {});
    // A right-click on the grid opens PopupMenu where the cursor is.
    AttachPopup(DBGridMain);

    // btnSet now drops down the more menu; N9 is its "表格列设置" item, and the base already wires the
    // menu's other item, which restores default widths.
    N9 = AttachMoreMenu(btnSet, "N9");
    connect(N9, &QAction::triggered, this, &TfrmBaseDataManager::ColumnSettingsClick);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmBaseDataManager::btnAddClick);
    connect(btnMod, &QToolButton::clicked, this, &TfrmBaseDataManager::btnModClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmBaseDataManager::btnDelClick);
    connect(btnView, &QToolButton::clicked, this, &TfrmBaseDataManager::btnViewClick);
    connect(btnRefresh, &QToolButton::clicked, this, &TfrmBaseDataManager::btnRefreshClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfrmBaseDataManager::btnExcelClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmBaseDataManager::btnPrintClick);
    connect(btnSh, &QToolButton::clicked, this, &TfrmBaseDataManager::btnShClick);
    connect(btnNoSh, &QToolButton::clicked, this, &TfrmBaseDataManager::btnNoShClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmBaseDataManager::btnCloseClick);
    // A double-click opens the view only when 查看 is available, so the operator's rights on btnView
    // hold here too.
    connect(DBGridMain, &QAbstractItemView::doubleClicked, this, &TfrmBaseDataManager::DBGridMainDblClick);
    // Scrolling refreshes "当前N条". The base refreshes the same label after open, post and delete.
    connect(query, &Dataset::afterScroll, this, [this] { ShowRecordCount(Query()); });
}

// Red for an unapproved row; for a row without an ISSH column, a null ISSH or an approved bill, an
// invalid colour.
QColor TfrmBaseDataManager::DBGridMainGetCellParams(int row) const
{
    return UnapprovedRowColor(Query(), row);
}

// Each command runs under Guarded, so any std::exception it throws becomes an error message and
// the slot returns normally. The commands do nothing in this class until a derived list overrides
// them.
void TfrmBaseDataManager::btnAddClick() { Guarded([this] { AddRecord(); }); }
void TfrmBaseDataManager::btnModClick() { Guarded([this] { EditRecord(); }); }
void TfrmBaseDataManager::btnDelClick() { Guarded([this] { DelRecord(); }); }
void TfrmBaseDataManager::btnViewClick() { Guarded([this] { ViewRecord(); }); }
void TfrmBaseDataManager::btnRefreshClick() { Guarded([this] { RefreshRecord(); }); }
// Export uses the base's ExportGrid, which writes the grid under the window's title, and is not
// one of the virtual commands.
void TfrmBaseDataManager::btnExcelClick() { Guarded([this] { ExportGrid(); }); }
void TfrmBaseDataManager::btnPrintClick() { Guarded([this] { PrintRecord(); }); }
void TfrmBaseDataManager::btnShClick() { Guarded([this] { ConfirRecord(); }); }
void TfrmBaseDataManager::btnNoShClick() { Guarded([this] { CancelRecord(); }); }
void TfrmBaseDataManager::btnCloseClick() { close(); }

void TfrmBaseDataManager::DBGridMainDblClick()
{
    RunIfAvailable(btnView, [this] { btnViewClick(); });
}
