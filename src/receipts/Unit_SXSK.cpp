/*
 * Receipt list form: the base lists SKFKBILL rows of the chosen period in dm->fdSXSK, and the
 * commands send each action to the entry form, the customer-payment form or the receipt postings.
 * Checks against the current list row (none, approved) give quick messages, but the postings check
 * the database again, so a stale row ends in their refusal. After each change the page is reloaded
 * on the affected code and the money format is applied again.
 */
#include "Unit_SXSK.h"
#include "ReceiptPosting.h"
#include "Unit_SXSKBill.h"
#include "Unit_SXSKByCus.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>

TfrmSXSK::TfrmSXSK(QWidget *parent) : TfrmBaseDataLeftManager(dm->fdSXSK, parent)
{
    setObjectName(QStringLiteral("frmSXSK"));
    setWindowTitle(QStringLiteral("收款单管理"));
    FTableName = QStringLiteral("SKFKBILL");
    FMenuName = QStringLiteral("mmSK");
    FSearchFields = {{QStringLiteral("BillCode"), QStringLiteral("收款单号")},
                     {QStringLiteral("BusBillCode"), QStringLiteral("送货单号")},
                     {QStringLiteral("SKMan"), QStringLiteral("经手人")},
                     {QStringLiteral("UnitName"), QStringLiteral("客户名称")},
                     {QStringLiteral("UnitCode"), QStringLiteral("客户编码")},
                     {QStringLiteral("BillNote"), QStringLiteral("摘要说明")}};
    DBGridMain->setColumns({{QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},
                            {QStringLiteral("DDATE"), QStringLiteral("业务日期")},
                            {QStringLiteral("SKMAN"), QStringLiteral("经手人")},
                            {QStringLiteral("UNITCODE"), QStringLiteral("客户编码")},
                            {QStringLiteral("UNITNAME"), QStringLiteral("客户名称")},
                            {QStringLiteral("BILLTYPE"), QStringLiteral("单据类型")},
                            {QStringLiteral("BUSBILLCODE"), QStringLiteral("送货单号")},
                            {QStringLiteral("BILLMONEY"), QStringLiteral("本次收款")},
                            {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                            {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                            {QStringLiteral("ISSH"), QStringLiteral("审核状态")},
                            {QStringLiteral("SHMAN"), QStringLiteral("审核人")},
                            {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
                            {QStringLiteral("BILLNOTE"), QStringLiteral("摘要说明")}});
    // The customer-payment button is moved to sit right after Add; both it and its menu item run
    // CusSKRecord through Guarded.
    btnCusSK = AddToolButton(QStringLiteral("btnCusSK"), QStringLiteral("按客户收款"), QStyle::SP_DialogYesButton);
    m_toolLayout->removeWidget(btnCusSK);
    m_toolLayout->insertWidget(m_toolLayout->indexOf(btnAdd) + 1, btnCusSK);
    connect(btnCusSK, &QToolButton::clicked, this, [this] { Guarded([this] { CusSKRecord(); }); });
    PopupMenu->insertAction(N2, AddMenuItem(PopupMenu, "N20", QStringLiteral("按客户收款"), btnCusSK,
                                            [this] { Guarded([this] { CusSKRecord(); }); }, {}));
    // The receipts have no lines: no detail grid under the list.
    m_gridArea->widget(1)->hide();
}

void TfrmSXSK::FormShow()
{
    TfrmBaseDataLeftManager::FormShow();
    // Without a report hook, printing is disabled on both the button and menu item N8.
    if (!ReportHook::IsSet()) {
        btnPrint->setEnabled(false);
        N8->setEnabled(false);
    }
}

void TfrmSXSK::SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                            const QString &AFieldValue, bool ALike, TBillState ABs)
{
    QVariantMap params;
    // SearchWhere appends the DDATE range, the field filter and the bill state to " WHERE 1=1",
    // putting the values into params.
    const QString where = SearchWhere(QStringLiteral(" WHERE 1=1"), QStringLiteral("DDATE"),
                                      {ABeginDate, AEndDate, AFieldName, AFieldValue, ALike, ABs}, params);
    OpenMaster(where, params, QStringLiteral(" ORDER BY BILLCODE DESC"));
    // The money format is applied after every reopen, as ReloadRows does too.
    Query()->setDisplayFormat(QStringLiteral("BILLMONEY"), dm->vars.MoneySet);
}

bool TfrmSXSK::CurrentApproved() const
{
    // False when there is no row, so callers still check HasRecords before reading "not approved"
    // into it.
    return HasRecords() && Query()->fieldByName(QStringLiteral("ISSH")).asBool();
}

void TfrmSXSK::ReloadRows(const QString &code)
{
    ReloadPage(code);
    Query()->setDisplayFormat(QStringLiteral("BILLMONEY"), dm->vars.MoneySet);
}

void TfrmSXSK::OpenEntry(const std::function<void(TfrmSXSKBill &)> &open)
{
    QString code;
    // code is read after the entry form closes: the number it stored or loaded, or whatever its
    // code box holds, so the page reloads on that row.
    OpenInputForm([&] {
        TfrmSXSKBill form(this);
        form.FListGrid = DBGridMain;
        open(form);
        code = form.edtCode->text().trimmed();
    });
    ReloadRows(code);
}

void TfrmSXSK::AddRecord()
{
    OpenEntry([](TfrmSXSKBill &f) { f.AddRecord(); });
}

void TfrmSXSK::CusSKRecord()
{
    bool stored = false;
    OpenInputForm([&] {
        TfrmSXSKByCus form(this);
        // The list is refreshed only when the payment form reports that it stored receipts.
        stored = form.Execute();
    });
    if (stored)
        RefreshRecord();
}

void TfrmSXSK::EditRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有记录。"));
        return;
    }
    // This checks only the list row; SaveEditedReceipt refuses as well if the receipt was approved
    // meanwhile.
    if (CurrentApproved()) {
        ShowWarnMsg(ReceiptText::ApprovedNoEdit);
        return;
    }
    const QString code = CurrentBillCode();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("单据编号不能为空。"));
        return;
    }
    OpenEntry([&code](TfrmSXSKBill &f) { f.EditRecord(code); });
}

void TfrmSXSK::ViewRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有记录。"));
        return;
    }
    const QString code = CurrentBillCode();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("单据编号不能为空。"));
        return;
    }
    OpenInputForm([&] {
        TfrmSXSKBill form(this);
        form.FListGrid = DBGridMain;
        form.ViewRecord(code);
    });
}

void TfrmSXSK::DelRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有记录。"));
        return;
    }
    if (CurrentApproved()) {
        ShowWarnMsg(ReceiptText::ApprovedNoDelete);
        return;
    }
    if (!AskYesNo(QStringLiteral("是否真的要删除当前选中的单据？")))
        return;
    const QString code = CurrentBillCode();
    const PostResult r = DeleteReceipt(*dm->fdCon, code, DmPosting(*dm));
    // The page is reloaded before any message, so after a failed delete the list already shows the
    // row as it now stands.
    ReloadRows(code);
    if (!r.ok)
        ShowErrorMsg(QStringLiteral("单据删除失败。错误信息：") + r.message);
}

void TfrmSXSK::RefreshRecord()
{
    WaitScope wait;
    // Refreshing goes back to the current month's search.
    SearchThisMonth();
}

void TfrmSXSK::PrintRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("没有数据可打印。"));
        return;
    }
    ReportRequest request;
    request.kind = BillType::SXSK;
    request.master = Query();
    request.billCode = CurrentBillCode();
    ReportHook::ShowReport(this, request);
}

void TfrmSXSK::ConfirRecord() { ChangeApproval(true); }

void TfrmSXSK::CancelRecord() { ChangeApproval(false); }

void TfrmSXSK::ChangeApproval(bool approve)
{
    if (!HasRecords()) {
        ShowInfoMsg(QStringLiteral("当前没有单据。"));
        return;
    }
    // A row already in the wanted state is answered without a database call.
    if (CurrentApproved() == approve) {
        ShowWarnMsg(approve ? ReceiptText::AlreadyApproved : ReceiptText::AlreadyWithdrawn);
        return;
    }
    const QString code = CurrentBillCode();
    const PostResult r = approve ? ApproveReceipt(*dm->fdCon, code, DmPosting(*dm)) : WithdrawReceipt(*dm->fdCon, code, DmPosting(*dm));
    ReloadRows(code);
    if (r.ok)
        ShowInfoMsg(approve ? QStringLiteral("审核成功") : QStringLiteral("去核成功"));
    else if (r.message == ReceiptText::BillGoneApprove || r.message == ReceiptText::BillGoneWithdraw)
        ShowInfoMsg(r.message);
    else if (r.refused)
        ShowWarnMsg(r.message);
    else
        ShowErrorMsg((approve ? QStringLiteral("单据审核失败。") : QStringLiteral("单据去核失败。")) + r.message);
}
