/*
 * Builds the toolbar, the grid's context menu and the 更多 menu shared by the base-information
 * lists, and routes each to virtual operations that a concrete list overrides. Buttons, menu items
 * and double-click all end in the btn…Click slots, which run the operation inside Guarded.
 * RefreshRecord rebuilds the list's statement from its base SELECT, the condition and FOrderBy,
 * then reopens page 1. AfterRefresh then lets the concrete list adjust the grid.
 */
#include "UnitBaseBaseInfoManager.h"
#include "DbGrid.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QMenu>
#include <QStyle>

TfrmBaseBaseInfoManager::TfrmBaseBaseInfoManager(Dataset *query, QWidget *parent)
    : TfrmBaseListManager(query, parent)
{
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
    // View and print stay hidden (print also disabled) until a concrete list shows them; N7 is
    // hidden below to match.
    btnView->hide();
    btnPrint->hide();
    btnPrint->setEnabled(false);

    // DBGrid is another name for the base list's grid, not a second grid.
    DBGrid = m_grid;
    DBGrid->setObjectName(QStringLiteral("DBGrid"));

    // The context menu and the shortcuts act only through the toolbar's state, so that the
    // operator's rights reach them.
    const auto key = [](const char *k) { return QKeySequence(QLatin1String(k)); };
    N1 = AddMenuItem(PopupMenu, "N1", QStringLiteral("新增记录"), btnAdd, [this] { btnAddClick(); }, key("Ctrl+A"));
    N2 = AddMenuItem(PopupMenu, "N2", QStringLiteral("修改记录"), btnMod, [this] { btnModClick(); }, key("Ctrl+M"));
    N3 = AddMenuItem(PopupMenu, "N3", QStringLiteral("删除记当"), btnDel, [this] { btnDelClick(); }, key("Ctrl+D"));
    N4 = AddMenuItem(PopupMenu, "N4", QStringLiteral("查看记录"), btnView, [this] { btnViewClick(); }, {});
    N5 = AddMenuItem(PopupMenu, "N5", QStringLiteral("刷新记录"), btnRefresh, [this] { btnRefreshClick(); }, {});
    PopupMenu->addSeparator();
    N6 = AddMenuItem(PopupMenu, "N6", QStringLiteral("导出EXCEL文件"), btnExcel, [this] { btnExcelClick(); }, key("Ctrl+E"));
    N7 = AddMenuItem(PopupMenu, "N7", QStringLiteral("打印报表"), btnPrint, [this] { btnPrintClick(); }, {});
    N7->setVisible(false);
    PopupMenu->addSeparator();
    N12 = AddMenuItem(PopupMenu, "N12", QStringLiteral("关闭当前窗口"), btnClose, [this] { btnCloseClick(); }, {});
    AttachPopup(DBGrid);

    // N8 is the entry of the 更多 menu on btnSet; it opens the column settings.
    N8 = AttachMoreMenu(btnSet, "N8");
    connect(N8, &QAction::triggered, this, &TfrmBaseBaseInfoManager::N8Click);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnAddClick);
    connect(btnMod, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnModClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnDelClick);
    connect(btnView, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnViewClick);
    connect(btnRefresh, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnRefreshClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnExcelClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnPrintClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmBaseBaseInfoManager::btnCloseClick);
    connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TfrmBaseBaseInfoManager::DBGridDblClick);
}

bool TfrmBaseBaseInfoManager::DeleteCurrentRow(const QString &question)
{
    // Answering no returns false with the row untouched. A database refusal is reported and also
    // returns false.
    if (!AskYesNo(question))
        return false;
    try {
        Query()->deleteRow();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("删除失败。错误信息：") + ErrorText(e));
        return false;
    }
    return true;
}

// Each slot runs its overridable operation inside Guarded; refresh passes an empty condition,
// which lists all rows.
void TfrmBaseBaseInfoManager::btnAddClick() { Guarded([this] { AddRecord(); }); }
void TfrmBaseBaseInfoManager::btnModClick() { Guarded([this] { EditRecord(); }); }
void TfrmBaseBaseInfoManager::btnDelClick() { Guarded([this] { DelRecord(); }); }
void TfrmBaseBaseInfoManager::btnViewClick() { Guarded([this] { ViewRecord(); }); }
void TfrmBaseBaseInfoManager::btnRefreshClick() { Guarded([this] { RefreshRecord(QString()); }); }
void TfrmBaseBaseInfoManager::btnExcelClick() { Guarded([this] { ExportGrid(); }); }
void TfrmBaseBaseInfoManager::btnPrintClick() { Guarded([this] { PrintRecord(); }); }
void TfrmBaseBaseInfoManager::btnCloseClick() { close(); }
void TfrmBaseBaseInfoManager::N8Click() { ColumnSettingsClick(); }

void TfrmBaseBaseInfoManager::DBGridDblClick()
{
    // A double-click edits only when btnMod is available, the same rule the context menu follows.
    RunIfAvailable(btnMod, [this] { btnModClick(); });
}

QString TfrmBaseBaseInfoManager::ListWhere(const QString &AWhere) const
{
    // A blank or whitespace-only condition becomes WHERE 1=1, so the rebuilt statement always
    // carries a WHERE clause.
    return AWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE 1=1") : AWhere;
}

void TfrmBaseBaseInfoManager::RefreshRecord(const QString &AWhere)
{
    // WaitScope spans the whole reload, AfterRefresh included.
    WaitScope wait;
    ResetPage();
    Dataset *q = Query();
    // The dataset is closed before its fetch window and statement change. The new statement is the
    // part of the current one that CutWhereClause keeps, then the condition, then FOrderBy. With
    // an empty condition and " ORDER BY SPCODE ASC", it ends in " WHERE 1=1 ORDER BY SPCODE ASC".
    q->close();
    q->setFetch(iPageIndex, dm->vars.iPageSize);
    q->setSql(CutWhereClause(q->sql()) + ListWhere(AWhere) + FOrderBy);
    q->open();
    AfterRefresh();
}

void TfrmBaseBaseInfoManager::LoadFirstPage()
{
    RefreshRecord(QString());
}
