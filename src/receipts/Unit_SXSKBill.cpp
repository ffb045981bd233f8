/*
 * Entry form for one sales receipt, opened to add, edit or view it, or through NewForBill
 * pre-filled for one delivery bill. Its fields are gathered into a Receipt and stored through
 * SaveNewReceipt or SaveEditedReceipt, and approval goes through the global ApproveReceipt
 * posting; the form itself checks input and reports results. The customer box holds "code)name",
 * split at ')' when storing. FisClear tells an ordinary form from one opened for a bill: it
 * decides what ClearReceipt empties and whether the form closes itself after saving.
 */
#include "Unit_SXSKBill.h"
#include "ReceiptPosting.h"
#include "UnitSelectBill.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/FormRoutines.h"
#include "forms/UnitSelectCustom.h"
#include "forms/UnitSelectEmp.h"
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmSXSKBill::TfrmSXSKBill(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmSXSKBill"));
    setWindowTitle(QStringLiteral("销售收款单"));
    // The receipt's own save and new flows replace those of the base.
    disconnect(btnSave, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnSaveClick);
    disconnect(btnAdd, &QPushButton::clicked, this, &TfrmBaseBaseInfoInput::btnAddClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSXSKBill::btnSaveClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSXSKBill::btnAddClick);

    lbCode->setText(QStringLiteral("单据编码"));
    BindFieldLabel(lbCode, QStringLiteral("BILLCODE"));
    // The number is never typed: a new receipt gets it from SaveNewReceipt, and StoreReceipt
    // writes it back here.
    edtCode->setReadOnly(true);
    edtCode->setFocusPolicy(Qt::NoFocus);
    dDate = new QDateEdit(QDate::currentDate(), this);
    dDate->setObjectName(QStringLiteral("dDate"));
    dDate->setCalendarPopup(true);
    AddInput(QStringLiteral("业务日期"), dDate, QStringLiteral("DDATE"));
    edtEmp = NewPickerEdit(QStringLiteral("edtEmp"), false, [this] { PickEmp(); });
    AddInput(QStringLiteral("经手人"), edtEmp, QStringLiteral("SKMAN"));
    edtCustom = NewPickerEdit(QStringLiteral("edtCustom"), false, [this] { PickCustom(); });
    AddInput(QStringLiteral("收款客户"), edtCustom, QStringLiteral("UNITNAME"));
    edtBusBillCode = NewPickerEdit(QStringLiteral("edtBusBillCode"), false, [this] { PickBill(); });
    AddInput(QStringLiteral("选择送货单"), edtBusBillCode, QStringLiteral("BUSBILLCODE"));
    edtMoney = new QLineEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setStyleSheet(QStringLiteral("QLineEdit { background: #FFF5D7; }"));
    // The number of decimals follows the pattern in dm->vars.MoneySet, read again each time.
    TypedNumberBox(edtMoney, [] { return Money::decimalsOfPattern(dm->vars.MoneySet); });
    AddInput(QStringLiteral("本次收款"), edtMoney, QStringLiteral("BILLMONEY"));
    edtNote = new QLineEdit(this);
    edtNote->setObjectName(QStringLiteral("edtNote"));
    AddInput(QStringLiteral("摘要说明"), edtNote, QStringLiteral("BILLNOTE"), 2);
    for (QLineEdit *e : {edtEmp, edtCustom, edtBusBillCode})
        e->setToolTip(QStringLiteral("回车或F4选择"));

    btnSH = new QPushButton(QStringLiteral("审核"), this);
    btnSH->setObjectName(QStringLiteral("btnSH"));
    btnSH->setAutoDefault(false);
    btnSH->setMinimumWidth(86);
    // btnSH goes right after Save in whichever horizontal layout of the base holds Save.
    for (QHBoxLayout *l : findChildren<QHBoxLayout *>())
        if (const int at = l->indexOf(btnSave); at >= 0)
            l->insertWidget(at + 1, btnSH);
    setTabOrder(btnSave, btnSH);
    setTabOrder(btnSH, btnClose);
    connect(btnSH, &QPushButton::clicked, this, &TfrmSXSKBill::btnSHClick);
}

void TfrmSXSKBill::AddRecord()
{
    FOpt = otAdd;
    setWindowTitle(QStringLiteral("新建收款单"));
    ClearReceipt();
    FocusFirstInput();
    exec();
}

void TfrmSXSKBill::EditRecord(const QString &ACode)
{
    TfrmBaseBaseInfoInput::EditRecord(ACode);
    setWindowTitle(QStringLiteral("编辑收款单"));
    try {
        // A receipt gone from the database is reported and the form isn't shown.
        if (!LoadReceipt(ACode)) {
            ShowWarnMsg(Dataset::RowGoneMessage);
            return;
        }
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    FocusFirstInput();
    exec();
}

void TfrmSXSKBill::ViewRecord(const QString &ACode)
{
    TfrmBaseBaseInfoInput::ViewRecord(ACode);
    setWindowTitle(QStringLiteral("查看收款单"));
    try {
        // In view mode a missing receipt returns without a message.
        if (!LoadReceipt(ACode))
            return;
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    btnClose->setFocus();
    exec();
}

void TfrmSXSKBill::FillForBill(const QString &billCode, const QString &customerText, const QString &moneyText)
{
    // With FisClear false, ClearReceipt in AddRecord keeps the customer, bill and amount set here.
    FisClear = false;
    edtCustom->setText(customerText.trimmed());
    edtBusBillCode->setText(billCode.trimmed());
    edtMoney->setText(moneyText.trimmed());
}

bool TfrmSXSKBill::NewForBill(QWidget *parent, const QString &billCode)
{
    QString customer, outstanding;
    try {
        // Read without a lock; the postings check the bill again when the receipt is stored and
        // approved.
        DbQuery b = dm->fdCon->exec(QStringLiteral("SELECT CUSCODE, CUSNAME, ISSH, ISOVER, YSMONEY, GETEDMONEY FROM BUSBILL "
                                                   "WHERE BILLCODE=:c"),
                                    {{QStringLiteral("c"), billCode.trimmed()}});
        if (!b.next()) {
            ShowWarnMsg(Dataset::RowGoneMessage);
            return false;
        }
        if (!b.value(2).toBool()) {
            ShowWarnMsg(QStringLiteral("当前单据未审核，请审核后再做收款。"));
            return false;
        }
        if (b.value(3).toBool()) {
            ShowWarnMsg(QStringLiteral("当前单据已结算完成，不需要作收款处理了。"));
            return false;
        }
        // Builds the "code)name" customer text; CUSCODE C001 and CUSNAME Name give "C001)Name".
        customer = b.value(0).toString().trimmed() + QLatin1Char(')') + b.value(1).toString().trimmed();
        // The amount offered is what the bill still owes: YSMONEY 800 and GETEDMONEY 500 give 300
        // in the money format.
        outstanding = (b.value(4).value<Money>() - b.value(5).value<Money>()).format(dm->vars.MoneySet);
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("打开窗体失败。") + ErrorText(e));
        return false;
    }
    TfrmSXSKBill form(parent);
    form.FillForBill(billCode, customer, outstanding);
    form.AddRecord();
    // True only if the form stored a receipt (FStored), whether or not it was then approved.
    return form.FStored;
}

bool TfrmSXSKBill::LoadReceipt(const QString &code)
{
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 * FROM SKFKBILL WHERE BILLCODE=:c"),
                                {{QStringLiteral("c"), code.trimmed()}});
    if (!q.next())
        return false;
    auto text = [&q](const char *f) { return q.value(QLatin1String(f)).toString().trimmed(); };
    dDate->setDate(q.value(QStringLiteral("DDATE")).toDate());
    edtCode->setText(text("BILLCODE"));
    edtEmp->setText(text("SKMAN"));
    edtCustom->setText(text("UNITCODE") + QLatin1Char(')') + text("UNITNAME"));
    edtBusBillCode->setText(text("BUSBILLCODE"));
    edtMoney->setText(StoredText(q.value(QStringLiteral("BILLMONEY")).value<Money>(), dm->vars.MoneySet));
    edtNote->setText(text("BILLNOTE"));
    // CHANGENO becomes the stamp SaveEditedReceipt compares, so saving after another user's change
    // is refused rather than overwriting it.
    m_stamp = q.value(QStringLiteral("CHANGENO")).toInt();
    return true;
}

void TfrmSXSKBill::ClearReceipt()
{
    dDate->setDate(QDate::currentDate());
    edtCode->clear();
    // An ordinary form empties everything and presets the default handler and a zero amount; a
    // form pre-filled for one bill keeps its customer, bill, amount and note and only empties the
    // handler.
    if (FisClear) {
        edtCustom->clear();
        edtBusBillCode->clear();
        edtNote->clear();
        edtEmp->setText(dm->vars.DefaultEmp.trimmed());
        edtMoney->setText(Money().format(dm->vars.MoneySet));
    } else {
        edtEmp->clear();
    }
}

bool TfrmSXSKBill::CheckInput()
{
    // checkReceipt repeats these emptiness checks; here a failed check opens the matching picker
    // or focuses the box.
    if (edtEmp->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择经手人。"));
        PickEmp();
        return false;
    }
    if (edtCustom->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择客户。"));
        PickCustom();
        return false;
    }
    if (edtBusBillCode->text().trimmed().isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择需要收款的送货单。"));
        edtBusBillCode->setFocus();
        return false;
    }
    ReadTypedNumberBox(edtMoney);
    const QString money = edtMoney->text().trimmed();
    if (money.isEmpty()) {
        ShowInfoMsg(QStringLiteral("请输入本次收款金额。"));
        edtMoney->setFocus();
        return false;
    }
    const std::optional<Money> amount = Money::parse(money);
    // An unparsable amount and zero get different messages; any other value, negative included,
    // passes on to the posting.
    if (!amount || amount->isZero()) {
        ShowInfoMsg(amount ? ReceiptText::ZeroMoney : QStringLiteral("本次收款金额不是有效的数字。"));
        edtMoney->setFocus();
        edtMoney->selectAll();
        return false;
    }
    return true;
}

bool TfrmSXSKBill::StoreReceipt(bool asNew)
{
    Receipt r;
    r.billCode = edtCode->text().trimmed();
    r.date = dDate->date();
    r.handler = edtEmp->text().trimmed();
    // "C001)Name" gives unitCode "C001" and unitName "Name".
    r.unitCode = TextBefore(edtCustom->text(), QStringLiteral(")")).trimmed();
    r.unitName = TextAfter(edtCustom->text(), QStringLiteral(")")).trimmed();
    r.busBillCode = edtBusBillCode->text().trimmed();
    // Unparsable text becomes zero, which the posting refuses with ZeroMoney.
    r.money = Money::parse(edtMoney->text()).value_or(Money());
    r.note = edtNote->text().trimmed();
    // A new receipt sends -1, so no change stamp is compared.
    r.stamp = asNew ? -1 : m_stamp;
    const PostResult res = asNew ? SaveNewReceipt(*dm->fdCon, r, DmPosting(*dm))
                                 : SaveEditedReceipt(*dm->fdCon, r, DmPosting(*dm));
    if (!res.ok) {
        // The refusal is shown here, and btnSaveClick then adds its own failure message.
        ShowWarnMsg(res.message);
        return false;
    }
    edtCode->setText(res.billCode);
    FStored = true;
    return true;
}

bool TfrmSXSKBill::InsertRecord() { return StoreReceipt(true); }

bool TfrmSXSKBill::UpdateRecord() { return StoreReceipt(false); }

void TfrmSXSKBill::btnSaveClick()
{
    if (!CheckInput())
        return;
    bool saved = false;
    {
        WaitScope wait(QStringLiteral("正在存入数据，请稍后..."));
        // A mode other than add or edit, such as view, counts as not saved.
        saved = (FOpt == otAdd && InsertRecord()) || (FOpt == otEdit && UpdateRecord());
    }
    if (!saved) {
        ShowErrorMsg(QStringLiteral("保存失败"));
    } else {
        MarkSaved();
        btnSave->setEnabled(false);
        if (FOpt == otAdd)
            btnAdd->setEnabled(true);
        FIfsave = true;
        // FisSh records whether btnSH is enabled at this point, which decides below whether
        // approval is offered and what btnAddClick later enables.
        FisSh = btnSH->isEnabled();
        auto approve = [this] {
            WaitScope wait(QStringLiteral("正在审核数据，请稍后..."));
            return ApproveReceipt();
        };
        // With SaveAndSh 1 the receipt is approved straight after saving; otherwise the user is
        // asked first.
        if (dm->vars.SaveAndSh == 1) {
            if (!FisSh)
                ShowInfoMsg(QStringLiteral("单据已成功存入草稿。"));
            else if (approve())
                ShowInfoMsg(QStringLiteral("单据信息已保存并审核入账成功。"));
            else
                ShowErrorMsg(QStringLiteral("单据审核失败，请关闭该窗口，刷新后重试。"));
        } else if (!FisSh) {
            ShowInfoMsg(QStringLiteral("单据保存成功。"));
        } else if (AskYesNo(QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"))) {
            if (approve())
                ShowInfoMsg(QStringLiteral("单据信息已审核入账成功。"));
            else
                ShowErrorMsg(QStringLiteral("单据审核失败，请关闭该窗口，刷新后重试。"));
        }
    }
    // Opened for one delivery bill: the form has done its work, even when the database refused it.
    if (!FisClear && isVisible()) {
        MarkSaved();
        accept();
    }
}

bool TfrmSXSKBill::SaveChanges()
{
    btnSaveClick();
    // True only when the save left no unsaved changes, that is when MarkSaved ran.
    return !HasUnsavedChanges();
}

void TfrmSXSKBill::btnSHClick()
{
    // Approval needs a save made in this form first (FIfsave, set by btnSaveClick).
    if (!FIfsave) {
        ShowWarnMsg(QStringLiteral("单据未保存，不能执行审核过程。"));
        return;
    }
    bool ok = false;
    {
        WaitScope wait(QStringLiteral("正在审核数据,请稍后..."));
        ok = ApproveReceipt();
    }
    if (!ok) {
        ShowErrorMsg(QStringLiteral("审核失败，请关闭窗口重试。"));
        return;
    }
    FisSh = true;
    if (FOpt == otAdd)
        btnAdd->setEnabled(true);
    ShowInfoMsg(QStringLiteral("审核成功，本单据已生效！"));
}

void TfrmSXSKBill::btnAddClick()
{
    // Starts another new receipt in the same form; MarkSaved comes last so the cleared fields
    // don't count as unsaved changes.
    FIfsave = false;
    FOpt = otAdd;
    setWindowTitle(QStringLiteral("新建收款单"));
    ClearReceipt();
    btnAdd->setEnabled(false);
    btnSave->setEnabled(true);
    btnSH->setEnabled(FisSh);
    FocusFirstInput();
    MarkSaved();
}

bool TfrmSXSKBill::ApproveReceipt()
{
    const QString code = edtCode->text().trimmed();
    // For a new receipt the code must already exist in SKFKBILL, so an unsaved form cannot reach
    // the posting.
    if (FOpt == otAdd && (code.isEmpty() || !dm->HaveValue(QStringLiteral("SKFKBILL"), QStringLiteral("BILLCODE"), code))) {
        ShowWarnMsg(QStringLiteral("单据还没有保存，不能执行审核操作，请录好本张单据信息点保存"));
        return false;
    }
    // The global posting, qualified so that this member doesn't call itself.
    const PostResult r = ::ApproveReceipt(*dm->fdCon, code, DmPosting(*dm));
    if (r.ok) {
        btnSH->setEnabled(false);
        btnSave->setEnabled(false);
        return true;
    }
    if (r.message == ReceiptText::BillGoneApprove) {
        ShowInfoMsg(QStringLiteral("找不到相关联的送货单，本次审核失败。"));
        // A vanished delivery bill ends the form with reject().
        reject();
    } else {
        ShowWarnMsg(r.message);
    }
    return false;
}

void TfrmSXSKBill::PickEmp()
{
    const QString name = TfrmSelectEmp::PickName(this);
    // A null name means the picker was cancelled; the box keeps its text.
    if (!name.isNull())
        edtEmp->setText(name);
}

void TfrmSXSKBill::SetCustomer(const QString &text)
{
    // A bill of the previous customer must not stay chosen for the new one.
    if (TextBefore(text, QStringLiteral(")")).trimmed() != TextBefore(edtCustom->text(), QStringLiteral(")")).trimmed())
        edtBusBillCode->clear();
    edtCustom->setText(text);
}

void TfrmSXSKBill::PickCustom()
{
    TfrmSelectCustom picker(this);
    picker.exec();
    Dataset *q = dm->fdSelectCustom;
    // The chosen row is read from the shared fdSelectCustom, which is closed afterwards whether or
    // not a customer was picked.
    if (picker.FIsSelect)
        SetCustomer(q->fieldByName(QStringLiteral("CUSCODE")).asString().trimmed() + QLatin1Char(')')
                    + q->fieldByName(QStringLiteral("CUSNAME")).asString().trimmed());
    q->close();
}

void TfrmSXSKBill::PickBill()
{
    const QString cusCode = TextBefore(edtCustom->text(), QStringLiteral(")")).trimmed();
    if (edtCustom->text().trimmed().isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择收款客户。"));
        return;
    }
    TfrmSelectBill picker(this);
    picker.FstrCusCode = cusCode;
    picker.exec();
    Dataset *q = dm->fdSelectBill;
    // The chosen bill is the current row of fdSelectBill, which is closed afterwards as
    // TfrmSelectBill requires.
    if (picker.FisSelect)
        edtBusBillCode->setText(q->fieldByName(QStringLiteral("BILLCODE")).asString().trimmed());
    q->close();
}

bool TfrmSXSKBill::FormKeyPress(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QWidget *focus = FocusedControl();
    // View mode ignores the picker keys.
    if ((enter || e->key() == Qt::Key_F4) && FOpt != otView) {
        // Enter opens the customer picker, and the other pickers while their box is empty.
        const bool pick = e->key() == Qt::Key_F4 || focus == edtCustom
                          || (focus == edtEmp && edtEmp->text().trimmed().isEmpty())
                          || (focus == edtBusBillCode && edtBusBillCode->text().trimmed().isEmpty());
        // F4 on any other control falls through to the base handling.
        if (pick && (focus == edtEmp || focus == edtCustom || focus == edtBusBillCode)) {
            auto *box = static_cast<QLineEdit *>(focus);
            const QString before = box->text();
            if (box == edtEmp)
                PickEmp();
            else if (box == edtCustom)
                PickCustom();
            else
                PickBill();
            // Focus moves on only when the pick changed the box and the form is still visible.
            if (box->text() != before && isVisible())
                focusNextChild();
            return true;
        }
    }
    return TfrmBaseBaseInfoInput::FormKeyPress(e);
}

void TfrmSXSKBill::showEvent(QShowEvent *e)
{
    TfrmBaseBaseInfoInput::showEvent(e);
    // When the list grid is given, the input labels take the list's column captions.
    if (FListGrid)
        ApplyListCaptions(FListGrid);
    dm->ModuleIfTrue(QStringLiteral("mmSK"), this);
}
