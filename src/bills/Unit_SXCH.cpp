/*
 * Manages the delivery-bill list over dm->fdSXCH1, with the lines of the current bill loaded into
 * fdQuery. The constructor adds a settled/unsettled filter, search fields, summed columns and
 * extra menu commands for copy-to-add, receipts, pictures and the bill log. A zero-delay timer
 * keeps the lines matching the current master row. Commands that change bills (add, copy, edit and
 * view through TfrmSXCHBill, delete, approve, withdraw) finish in ReloadRows, which reloads the
 * page, reapplies display formats and refreshes the lines. Every constructed list registers itself
 * in a static list so that OpenList can return the newest one.
 */
#include "Unit_SXCH.h"
#include <QTimer>
#include "BillCredit.h"
#include "BillPosting.h"
#include "Unit_SXCHBill.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/UnitBillLog.h"
#include "forms/DbGrid.h"
#include "forms/ReceiptHook.h"
#include "forms/ReportHook.h"
#include <QAction>
#include <algorithm>
#include <QItemSelectionModel>
#include <QMenu>
#include <QDateEdit>
#include <QGroupBox>
#include <QRadioButton>

namespace {
// A function-local static shared by all list forms, kept in construction order.
QList<TfrmSXCH *> &openLists()
{
    static QList<TfrmSXCH *> lists;
    return lists;
}
}

TfrmSXCH *TfrmSXCH::OpenList()
{
    // The last entry is the most recently constructed list still alive; null is returned when none
    // are.
    return openLists().isEmpty() ? nullptr : openLists().last();
}

TfrmSXCH::~TfrmSXCH()
{
    // Removing itself on destruction keeps OpenList from returning a deleted form.
    openLists().removeOne(this);
}

TfrmSXCH::TfrmSXCH(QWidget *parent) : TfrmBaseDataLeftManager(dm->fdSXCH1, parent)
{
    openLists().append(this);
    setObjectName(QStringLiteral("frmSXCH"));
    setWindowTitle(QStringLiteral("送货单据管理"));
    FTableName = QStringLiteral("BUSBILL");
    FMenuName = QStringLiteral("mmSXCH");

    btnOvered = new QRadioButton(QStringLiteral("已结算单据"), rgState);
    btnOvered->setObjectName(QStringLiteral("btnOvered"));
    btnNoOver = new QRadioButton(QStringLiteral("未结算单据"), rgState);
    btnNoOver->setObjectName(QStringLiteral("btnNoOver"));
    // The two filter buttons are placed in the base's state group; SearchRecord reads their
    // checked state.
    AddStateButton(btnOvered);
    AddStateButton(btnNoOver);

    FSearchFields = {{QStringLiteral("BillCode"), QStringLiteral("单据编号")},
                     {QStringLiteral("BILLMan"), QStringLiteral("经手人")},
                     {QStringLiteral("CusName"), QStringLiteral("客户名称")},
                     {QStringLiteral("CusCode"), QStringLiteral("客户编码")},
                     {QStringLiteral("CusMan"), QStringLiteral("联系人")},
                     {QStringLiteral("CusPhone"), QStringLiteral("联系电话")},
                     {QStringLiteral("CusAddr"), QStringLiteral("联系地址")},
                     {QStringLiteral("DBillCode"), QStringLiteral("订单号码")},
                     {QStringLiteral("MyBillCode"), QStringLiteral("自定义单号")},
                     {QStringLiteral("SHTYPE"), QStringLiteral("送货方式")},
                     {QStringLiteral("CarNo"), QStringLiteral("送货车号")},
                     {QStringLiteral("BillNote"), QStringLiteral("摘要说明")},
                     {QStringLiteral("MoneyType"), QStringLiteral("结算方式")}};

    DBGridMain->setColumns({{QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},
                            {QStringLiteral("DDATE"), QStringLiteral("业务日期")},
                            {QStringLiteral("BILLMAN"), QStringLiteral("经手人")},
                            {QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                            {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                            {QStringLiteral("CUSADDR"), QStringLiteral("联系地址")},
                            {QStringLiteral("CUSPHONE"), QStringLiteral("联系电话")},
                            {QStringLiteral("CUSMAN"), QStringLiteral("联系人")},
                            {QStringLiteral("DBILLCODE"), QStringLiteral("订单号")},
                            {QStringLiteral("BILLMONEY"), QStringLiteral("单据金额")},
                            {QStringLiteral("BILLQTY"), QStringLiteral("单据数量")},
                            {QStringLiteral("YHMONEY"), QStringLiteral("优惠金额")},
                            {QStringLiteral("YSMONEY"), QStringLiteral("应收金额")},
                            {QStringLiteral("GETEDMONEY"), QStringLiteral("已收金额")},
                            {QStringLiteral("BILLNOTE"), QStringLiteral("摘要说明")},
                            {QStringLiteral("ISSH"), QStringLiteral("审核状态")},
                            {QStringLiteral("ISPRINT"), QStringLiteral("打印状态")},
                            {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
                            {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                            {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                            {QStringLiteral("FPCODE"), QStringLiteral("发票编码")},
                            {QStringLiteral("SHMAN"), QStringLiteral("审核人")},
                            {QStringLiteral("MONEYTYPE"), QStringLiteral("结算方式")},
                            {QStringLiteral("SHTYPE"), QStringLiteral("送货方式")},
                            {QStringLiteral("WLMONEY"), QStringLiteral("运输费用")},
                            {QStringLiteral("BILLTYPE"), QStringLiteral("单据类型")},
                            {QStringLiteral("ISOVER"), QStringLiteral("结算状态")},
                            {QStringLiteral("MYBILLCODE"), QStringLiteral("自定义单号")},
                            {QStringLiteral("CARNO"), QStringLiteral("送货车号")},
                            {QStringLiteral("NOGET"), QStringLiteral("未收金额")}});
    // These money and quantity columns show sums in the grid footer.
    for (const char *f : {"BILLMONEY", "BILLQTY", "YHMONEY", "YSMONEY", "GETEDMONEY", "WLMONEY", "NOGET"})
        DBGridMain->setFooter(QLatin1String(f), DbGrid::FooterSum);
    DBGridDetail->setColumns({{QStringLiteral("SPCODE"), QStringLiteral("商品编码")},
                              {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
                              {QStringLiteral("SPKG"), QStringLiteral("规格型号")},
                              {QStringLiteral("SPDW"), QStringLiteral("计量单位")},
                              {QStringLiteral("SPPINPAI"), QStringLiteral("品牌名称")},
                              {QStringLiteral("SPCOLOR"), QStringLiteral("颜色")},
                              {QStringLiteral("SPSN"), QStringLiteral("条形码")},
                              {QStringLiteral("SPQTY"), QStringLiteral("数量")},
                              {QStringLiteral("SPPRICE"), QStringLiteral("单价")},
                              {QStringLiteral("JK"), QStringLiteral("折扣")},
                              {QStringLiteral("JKPRICE"), QStringLiteral("折后价")},
                              {QStringLiteral("SPMONEY"), QStringLiteral("金额")},
                              {QStringLiteral("SPNOTE"), QStringLiteral("备注说明")}});
    DBGridDetail->setFooter(QStringLiteral("SPQTY"), DbGrid::FooterSum);
    DBGridDetail->setFooter(QStringLiteral("SPMONEY"), DbGrid::FooterSum);

    // "复制新增" follows "新建"; the receipt commands have no button of their own.
    N24 = AddMenuItem(PopupMenu, "N24", QStringLiteral("复制新增"), btnAdd, [this] { Guarded([this] { CopyToAdd(); }); }, {});
    PopupMenu->insertAction(N2, N24);
    PopupMenu->addSeparator();
    N13 = AddMenuItem(PopupMenu, "N13", QStringLiteral("为当前送货单收款"));
    N21 = AddMenuItem(PopupMenu, "N21", QStringLiteral("查看当前送货单收款明细"));
    N10 = AddMenuItem(MoreMenu, "N10", QStringLiteral("为当前送货单收款"));
    N11 = AddMenuItem(MoreMenu, "N11", QStringLiteral("查看当前送货单收款明细"));
    // Each receipt command appears in both menus and both entries run one handler. FormShow
    // enables them only when ReceiptHook is set.
    for (QAction *a : {N13, N10})
        connect(a, &QAction::triggered, this, [this] { Guarded([this] { N10Click(); }); });
    for (QAction *a : {N21, N11})
        connect(a, &QAction::triggered, this, [this] { Guarded([this] { N11Click(); }); });

    auto copy = [this] { Guarded([this] { PictureRecord(true); }); };
    auto save = [this] { Guarded([this] { PictureRecord(false); }); };
    N31 = AddMenuItem(PopupMenu, "N31", QStringLiteral("复制为图片"), btnPrint, copy, {});
    N32 = AddMenuItem(PopupMenu, "N32", QStringLiteral("保存为图片"), btnPrint, save, {});
    // This finds the entry that follows N8, print, in the popup, and the two picture items are
    // inserted before it so they sit right after N8. If N8 is the last entry, value() gives null,
    // and inserting before null appends.
    QAction *afterPrint = PopupMenu->actions().value(PopupMenu->actions().indexOf(N8) + 1);
    PopupMenu->insertAction(afterPrint, N31);
    PopupMenu->insertAction(afterPrint, N32);
    MoreMenu->addSeparator();
    N33 = AddMenuItem(MoreMenu, "N33", QStringLiteral("复制为图片"), btnPrint, copy, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    N34 = AddMenuItem(MoreMenu, "N34", QStringLiteral("保存为图片"), btnPrint, save, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // "操作记录" of the current bill, or of any number typed in the dialog (a deleted bill too).
    MoreMenu->addSeparator();
    PopupMenu->addSeparator();
    // One action serves both menus. Adding it to the form with WidgetWithChildrenShortcut lets
    // Ctrl+Shift+L work from any child of the form.
    mmBillLog = AddMenuItem(MoreMenu, "mmBillLog", QStringLiteral("操作记录"));
    PopupMenu->addAction(mmBillLog);
    mmBillLog->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    mmBillLog->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(mmBillLog);
    connect(mmBillLog, &QAction::triggered, this, [this] {
        // The log opens only while the action is enabled. The current code is passed even when it
        // is empty.
        if (mmBillLog->isEnabled())
            TfrmBillLog::ShowLog(this, *dm->fdCon, BillLog::Kind::Delivery, CurrentBillCode());
    });

    connect(DBGridMain, &QAbstractItemView::clicked, this, &TfrmSXCH::DBGridMainCellClick);
    // Moving through the bills with the keyboard shows their lines as a click does.
    connect(DBGridMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Only moves made while the grid has focus load lines here; programmatic moves are left to
        // the timer below.
        if (DBGridMain->hasFocus())
            DBGridMainCellClick();
    });
    // The lines follow the current bill however it became current (a load, "刷新", a search);
    // the moves of one turn of the event loop load them once.
    auto *follow = new QTimer(this);
    // Each afterScroll or afterClose restarts this single-shot, zero-interval timer. Many moves
    // within one turn of the event loop therefore produce a single run.
    follow->setSingleShot(true);
    follow->setInterval(0);
    connect(follow, &QTimer::timeout, this, [this] {
        // If the master is closed or has no current code, the lines are closed and the remembered
        // code is cleared. Otherwise the lines reload only when the current code differs from the
        // one already loaded.
        if (!Query()->isOpen() || CurrentBillCode().isEmpty()) {
            fdQuery->close();
            m_detailCode.clear();
        } else if (CurrentBillCode() != m_detailCode) {
            DBGridMainCellClick();
        }
    });
    connect(Query(), &Dataset::afterScroll, follow, qOverload<>(&QTimer::start));
    connect(Query(), &Dataset::afterClose, follow, qOverload<>(&QTimer::start));
}

void TfrmSXCH::FormShow()
{
    TfrmBaseDataLeftManager::FormShow();
    // The detail grid takes its column settings from the field info of the goods table ZLSPINFO.
    dm->GetFieldInfo(DBGridDetail, QStringLiteral("FTABLENAME='ZLSPINFO'"));
    // Pages not built yet keep their commands off.
    const bool receipts = ReceiptHook::IsSet();
    for (QAction *a : {N13, N21, N10, N11})
        a->setEnabled(receipts);
    if (!ReportHook::IsSet()) {
        btnPrint->setEnabled(false);
        N8->setEnabled(false);
    }
    // The picture commands follow ReportHook::CanMakePicture, independent of whether print is
    // enabled.
    for (QAction *a : {N31, N32, N33, N34})
        a->setEnabled(ReportHook::CanMakePicture());
}

QColor TfrmSXCH::DBGridMainGetCellParams(int row) const
{
    // A valid colour from the base takes precedence over the colouring below.
    const QColor base = TfrmBaseDataLeftManager::DBGridMainGetCellParams(row);
    if (base.isValid())
        return base;
    const Dataset *q = Query();
    const QVariant sh = q->value(row, q->fieldIndex(QStringLiteral("ISSH")));
    const QVariant over = q->value(row, q->fieldIndex(QStringLiteral("ISOVER")));
    // Orange marks approved bills whose ISOVER is present and false. For example, ISSH true with
    // ISOVER null gets no colour, while ISSH true with ISOVER false gets orange.
    if (sh.toBool() && !over.isNull() && !over.toBool())
        return QColor(0xFF, 0x80, 0x00);
    return {};
}

void TfrmSXCH::SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                            const QString &AFieldValue, bool ALike, TBillState ABs)
{
    QVariantMap params;
    // Starts from delivery bills (BILLTYPE 'XS'). SearchWhere adds the date range, the field
    // search and the bill state, filling params as it goes.
    QString where = SearchWhere(QStringLiteral(" WHERE BILLTYPE='XS'"), QStringLiteral("DDATE"),
                                {ABeginDate, AEndDate, AFieldName, AFieldValue, ALike, ABs}, params);
    // When neither of these two buttons is checked, no IsOver condition is added.
    if (btnOvered->isChecked())
        where += QStringLiteral(" AND IsOver = TRUE ");
    else if (btnNoOver->isChecked())
        where += QStringLiteral(" AND IsOver = FALSE ");
    OpenMaster(where, params, QStringLiteral(" ORDER BY BILLCODE DESC"));
    // Display formats are applied after the open so they land on the freshly opened fields.
    SetFormats();
}

void TfrmSXCH::SetFormats()
{
    Dataset *q = Query();
    for (const char *f : {"BILLMONEY", "GETEDMONEY", "YHMONEY", "YSMONEY", "WLMONEY", "NOGET"})
        q->setDisplayFormat(QLatin1String(f), dm->vars.MoneySet);
    q->setDisplayFormat(QStringLiteral("BILLQTY"), dm->vars.CountSet);
}

bool TfrmSXCH::CurrentFlag(const char *field) const
{
    // Returns false when there are no records, so callers can test a flag without checking for
    // records first.
    return HasRecords() && Query()->fieldByName(QLatin1String(field)).asBool();
}

void TfrmSXCH::DBGridMainCellClick()
{
    if (!Query()->isOpen())
        return;
    try {
        // The code is remembered before the load so the follow timer does not load the same bill
        // again.
        m_detailCode = CurrentBillCode();
        fdQuery->close();
        // The lines come back in SH order.
        fdQuery->setSql(QStringLiteral("SELECT * FROM BUSBILL_2 WHERE billcode=:sCode ORDER BY SH"));
        fdQuery->setParam(QStringLiteral("sCode"), CurrentBillCode());
        fdQuery->open();
        for (const char *f : {"SPQTY", "JK"})
            fdQuery->setDisplayFormat(QLatin1String(f), dm->vars.CountSet);
        for (const char *f : {"SPPRICE", "JKPRICE"})
            fdQuery->setDisplayFormat(QLatin1String(f), dm->vars.PriceSet);
        fdQuery->setDisplayFormat(QStringLiteral("SPMONEY"), dm->vars.MoneySet);
        // Column widths are fitted after formatting, so they fit the formatted text.
        DBGridDetail->fitColumnWidths();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmSXCH::ReloadRows(const QString &code)
{
    ReloadPage(code);
    SetFormats();
    // The lines reload here only while the master is open. A closed master leaves them to the
    // follow timer, which closes them.
    if (Query()->isOpen())
        DBGridMainCellClick();
}

void TfrmSXCH::OpenBillForm(const std::function<void(TfrmSXCHBill &)> &open)
{
    // The code is taken before the bill form opens; it is the code handed to ReloadRows
    // afterwards.
    const QString code = CurrentBillCode();
    bool stored = false;
    // The bill form lives on the stack inside the callback, so HasStored must be read before the
    // form is destroyed.
    OpenInputForm([&] {
        TfrmSXCHBill form(this);
        open(form);
        stored = form.HasStored();
    });
    // After a store, the whole page is reloaded; otherwise only the lines are refreshed.
    if (stored)
        ReloadRows(code);
    else
        DBGridMainCellClick();
}

// Two checks run in order: "no records" first, then an empty current code with the caller's own
// message.
bool TfrmSXCH::HasBill(const QString &noCodeMessage)
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有记录。"));
        return false;
    }
    if (CurrentBillCode().isEmpty()) {
        ShowWarnMsg(noCodeMessage);
        return false;
    }
    return true;
}

void TfrmSXCH::AddRecord()
{
    OpenBillForm([](TfrmSXCHBill &f) { f.AddRecord(); });
}

void TfrmSXCH::CopyToAdd()
{
    if (!HasBill(QStringLiteral("请选择一张单据后点复制新增。")))
        return;
    const QString code = CurrentBillCode();
    // code is captured by reference, which holds because OpenBillForm runs the lambda before
    // returning.
    OpenBillForm([&](TfrmSXCHBill &f) { f.CopyRecord(code); });
}

void TfrmSXCH::EditRecord()
{
    // Approved bills are turned away before the general record check, with a hint to withdraw
    // approval first.
    if (HasRecords() && CurrentFlag("ISSH")) {
        ShowWarnMsg(QStringLiteral("已审核的单据不能修改，请点击去审后再修改。"));
        return;
    }
    if (!HasBill(QStringLiteral("请选择一张单据后点修改。")))
        return;
    const QString code = CurrentBillCode();
    OpenBillForm([&](TfrmSXCHBill &f) { f.EditRecord(code); });
}

void TfrmSXCH::ViewRecord()
{
    if (!HasBill(QStringLiteral("请选择一张送货单后点查看。")))
        return;
    const QString code = CurrentBillCode();
    OpenBillForm([&](TfrmSXCHBill &f) { f.ViewRecord(code); });
}

void TfrmSXCH::DelRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有记录。"));
        return;
    }
    if (CurrentFlag("ISSH")) {
        ShowWarnMsg(BillStateText::NoDeleteApproved);
        return;
    }
    if (!AskYesNo(QStringLiteral("是否真的要删除当前选中的单据？")))
        return;
    const QString code = CurrentBillCode();
    // If deletion fails, the message is shown, but the list is still reloaded below.
    const PostResult r = DeleteBill(*dm->fdCon, code, DmPosting(*dm));
    if (!r.ok)
        ShowErrorMsg(QStringLiteral("单据删除失败。错误信息：") + r.message);
    ReloadRows(code);
}

void TfrmSXCH::RefreshRecord()
{
    WaitScope wait(QStringLiteral("正在载入数据......"));
    SearchThisMonth();
}

void TfrmSXCH::PrintRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("没有数据可打印。"));
        return;
    }
    ReportRequest request;
    // The print request and the picture request carry the same kind and bill code; they differ
    // only in the ReportHook call.
    request.kind = BillType::SXCH;
    request.billCode = CurrentBillCode();
    ReportHook::ShowReport(this, request);
}

void TfrmSXCH::PictureRecord(bool copy)
{
    if (!HasRecords()) {
        ShowWarnMsg(copy ? QStringLiteral("没有单据可复制为图片，请先查询出要发送的送货单。")
                         : QStringLiteral("没有单据可保存为图片，请先查询出要发送的送货单。"));
        return;
    }
    ReportRequest request;
    request.kind = BillType::SXCH;
    request.billCode = CurrentBillCode();
    ReportHook::MakePicture(this, request, copy ? ReportHook::Picture::Copy : ReportHook::Picture::Save);
}

void TfrmSXCH::ConfirRecord()
{
    if (!HasRecords()) {
        ShowInfoMsg(QStringLiteral("当前没有销售送货单据。"));
        return;
    }
    if (CurrentFlag("ISSH")) {
        ShowWarnMsg(BillStateText::Approved);
        return;
    }
    const QString code = CurrentBillCode();
    std::optional<Money> accepted;
    bool declined = false;
    // The approval is passed as a callback that receives a posting context. PostAskingCredit runs
    // it, and the outcome comes back in r, accepted and declined.
    const PostResult r = PostAskingCredit([&](const PostingContext &ctx) { return ApproveListedBill(*dm->fdCon, code, ctx); },
                                          DmPosting(*dm), accepted, dm->vars.MoneySet, true, &declined);
    // The list is reloaded before any message, so it already shows the new state when the message
    // appears.
    ReloadRows(code);
    // Results are handled in this order: success, then a credit outcome (already reported), then a
    // refusal shown as a warning, and finally any other failure shown as an error.
    if (r.ok)
        ShowInfoMsg(QStringLiteral("审核成功"));
    else if (r.credit)
        return; // refused or declined: already said
    else if (r.refused)
        ShowWarnMsg(r.message);
    else
        ShowErrorMsg(QStringLiteral("单据审核失败。") + r.message);
}

void TfrmSXCH::CancelRecord()
{
    if (!HasRecords()) {
        ShowInfoMsg(QStringLiteral("当前没有销售送货单据。"));
        return;
    }
    if (!CurrentFlag("ISSH")) {
        ShowWarnMsg(BillStateText::Unapproved);
        return;
    }
    const QString code = CurrentBillCode();
    const PostResult r = WithdrawBill(*dm->fdCon, code, DmPosting(*dm));
    // Reloads before reporting, in the same order as approval but without the credit case.
    ReloadRows(code);
    if (r.ok)
        ShowInfoMsg(QStringLiteral("去审成功。"));
    else if (r.refused)
        ShowWarnMsg(r.message);
    else
        ShowErrorMsg(QStringLiteral("单据去审失败。") + r.message);
}

void TfrmSXCH::N10Click()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有货单据记录。"));
        return;
    }
    // Receipts are allowed only for bills that are approved and not yet settled.
    if (!CurrentFlag("ISSH")) {
        ShowWarnMsg(QStringLiteral("当前单据未审核，请审核后再做收款。"));
        return;
    }
    if (CurrentFlag("ISOVER")) {
        ShowWarnMsg(QStringLiteral("当前单据已结算完成，不需要作收款处理了。"));
        return;
    }
    ReceiptHook::NewForBill(this, CurrentBillCode());
    // After the receipt dialog, the list reloads this month's bills through RefreshRecord,
    // replacing any earlier search.
    RefreshRecord();
}

void TfrmSXCH::N11Click()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有货单据记录。"));
        return;
    }
    if (!CurrentFlag("ISSH")) {
        ShowWarnMsg(QStringLiteral("当前单据未审核，还没有收款记录。"));
        return;
    }
    // Only approved bills can have receipt records, so unapproved ones are stopped before the
    // detail opens.
    ReceiptHook::ViewDetail(this, CurrentBillCode());
}
