/*
 * Builds and runs the customer input form on the base input form's field grid, bound to
 * dm->fdZlCustom. The constructor lays out the inputs, and LoadCurrentRow copies the current row
 * into them. CheckInput validates the boxes, and Fill writes them back; InsertRecord and
 * UpdateRecord both run Fill through PostRecord. AddRecord prepares automatic coding and opens the
 * dialog. EditRecord locks the code box, so a stored code changes only through btnEditCodeClick.
 * The ten plain text boxes come from the TextBoxes table, and both the check and the write read
 * the credit limit through CreditLimitValue.
 */
#include "UnitEditCustom.h"
#include "InputCode.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/ClassTree.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// These texts are the items of cbbState and also the values LoadCurrentRow, CheckInput and Fill
// compare against. Fill stores true only for the on text, so any other text stores false.
const QString StateOn = QStringLiteral("启用");
const QString StateOff = QStringLiteral("停用");

// The boxes and their columns, in tab order after the class and price level.
struct TextBox
{
    const char *name, *caption, *field;
};
// Ten entries, in the same order as the boxes array in the constructor, where index i pairs with
// TextBoxes[i]. The object names must be unique, because LoadCurrentRow and Fill find each box by
// its name.
const TextBox TextBoxes[] = {
    {"edtMan", "联系人", "CUSMAN"},     {"edtPhone", "电话", "CUSPHONE"},   {"edtFax", "传真", "CUSFAX"},
    {"edtEmail", "电子邮箱", "CUSEMAIL"}, {"edtAddr", "联系地址", "CUSADDR"}, {"edtUrl", "企业网址", "CUSURL"},
    {"edtBank", "开户行", "CUSBANK"},   {"edtAcc", "帐号", "CUSACCNO"},     {"edtTax", "税号", "CUSTAXNO"},
    {"edtRemark", "备注说明", "CUSNOTE"},
};
}

TfrmEditCustom::TfrmEditCustom(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmEditCustom"));
    dm->fdZlCustom->setUpdateTable(QStringLiteral("ZLCUSTOM"), {QStringLiteral("CUSCODE")});
    lbCode->setText(QStringLiteral("客户编码"));
    BindFieldLabel(lbCode, QStringLiteral("CUSCODE"));
    AddAutoCodeBox(QStringLiteral("自动编码"));
    // Stays hidden for a new record; EditRecord shows it, because editing disables the code box.
    btnEditCode = new QPushButton(QStringLiteral("修改编码"), this);
    btnEditCode->setObjectName(QStringLiteral("btnEditCode"));
    btnEditCode->setAutoDefault(false);
    btnEditCode->hide();
    FFields->addWidget(btnEditCode, 1, FColumns * 2);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    AddInput(QStringLiteral("客户名称"), edtName, QStringLiteral("CUSNAME"));
    cbbState = NewPickOnlyCombo(QStringLiteral("cbbState"), {StateOn, StateOff});
    AddInput(QStringLiteral("使用状态 "), cbbState, QStringLiteral("CUSSTATE"));
    edtClass = NewClassEdit(QStringLiteral("edtClass"), QStringLiteral("ZlCustomClass"));
    AddInput(QStringLiteral("所属类别"), edtClass);
    // The empty first item means no price level. LoadCurrentRow falls back to it when the stored
    // text is not one of the items.
    cbbPrice = NewPickOnlyCombo(QStringLiteral("cbbPrice"),
                                {QString(), QStringLiteral("送货单价"), QStringLiteral("送货单价二"), QStringLiteral("送货单价三")});
    AddInput(QStringLiteral("价格来源"), cbbPrice, QStringLiteral("CUSFIELD1"));
    // Pointers to the member pointers, so the loop can create each box and store it in its own
    // member.
    QLineEdit **boxes[] = {&edtMan, &edtPhone, &edtFax, &edtEmail, &edtAddr, &edtUrl, &edtBank, &edtAcc, &edtTax, &edtRemark};
    for (int i = 0; i < 10; ++i) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(TextBoxes[i].name));
        // Index 4 is edtAddr and index 9 is edtRemark; these two take two cells and the rest take
        // one.
        const bool wide = i == 4 || i == 9; // address and remark
        AddInput(QString::fromUtf8(TextBoxes[i].caption), e, QLatin1String(TextBoxes[i].field), wide ? 2 : 1);
        *boxes[i] = e;
    }
    edtCredit = new QLineEdit(this);
    edtCredit->setObjectName(QStringLiteral("edtCredit"));
    edtCredit->setPlaceholderText(QStringLiteral("不限"));
    edtCredit->setToolTip(QStringLiteral("欠款余额（已审核送货单的应收减已收）的上限，留空表示不限"));
    AddInput(QStringLiteral("信用额度"), edtCredit, QStringLiteral("CREDITLIMIT"));
    edtIMCode = new QLineEdit(this);
    edtIMCode->setObjectName(QStringLiteral("edtIMCode"));
    // Read-only because edtNameChange fills it from the name on every change.
    edtIMCode->setReadOnly(true);
    AddInput(QStringLiteral("拼音"), edtIMCode, QStringLiteral("IMCODE"));
    // Puts the auto-code and code-change buttons after the pinyin box in the tab chain.
    setTabOrder(edtIMCode, btnAutoCode);
    setTabOrder(btnAutoCode, btnEditCode);

    connect(edtName, &QLineEdit::textChanged, this, &TfrmEditCustom::edtNameChange);
    connect(btnEditCode, &QPushButton::clicked, this, &TfrmEditCustom::btnEditCodeClick);
}

void TfrmEditCustom::edtNameChange(const QString &text)
{
    edtIMCode->setText(GetIMCode(text));
}

void TfrmEditCustom::AddRecord()
{
    // The base resets the form first, then automatic coding is prepared from the name box, and the
    // modal dialog runs until it is closed.
    TfrmBaseBaseInfoInput::AddRecord();
    PrepareAutoCode(edtName);
    exec();
}

void TfrmEditCustom::EditRecord(const QString &ACode)
{
    TfrmBaseBaseInfoInput::EditRecord(ACode);
    // The code box and auto-coding are disabled, so the customer code changes only through
    // btnEditCode.
    btnAutoCode->setEnabled(false);
    edtCode->setEnabled(false);
    btnEditCode->show();
    ShowCurrentRow(edtName);
}

void TfrmEditCustom::LoadCurrentRow()
{
    const Dataset *ds = dm->fdZlCustom;
    // With no open query or no row, every box keeps what it held.
    if (!ds->isOpen() || ds->isEmpty())
        return;
    auto text = [ds](const QString &field) { return ds->fieldByName(field).asString().trimmed(); };
    edtCode->setText(text(QStringLiteral("CUSCODE")));
    edtName->setText(text(QStringLiteral("CUSNAME")));
    cbbState->setCurrentText(ds->fieldByName(QStringLiteral("CUSSTATE")).asBool() ? StateOn : StateOff);
    // The class is shown as text built from CLASSID; Fill turns that text back into an id with
    // ClassIdOfText.
    edtClass->setText(dm->GetZlClassCodeAndName(QStringLiteral("zlcustomclass"), ds->fieldByName(QStringLiteral("CLASSID")).asInt()));
    // findText returns -1 for a level that is not listed; max turns that into index 0, the empty
    // item.
    cbbPrice->setCurrentIndex(std::max(0, cbbPrice->findText(text(QStringLiteral("CUSFIELD1")))));
    for (const TextBox &b : TextBoxes)
        findChild<QLineEdit *>(QLatin1String(b.name))->setText(text(QLatin1String(b.field)));
    edtIMCode->setText(text(QStringLiteral("IMCODE")));
    const DsField limit = ds->fieldByName(QStringLiteral("CREDITLIMIT"));
    // In the money format unless that would hide a stored digit.
    const QString shown = limit.isNull() ? QString() : limit.asMoney().format(dm->vars.MoneySet);
    // A null limit shows an empty box, meaning no limit. Otherwise the money format is used only
    // if parsing it back gives the stored value. If the format keeps two decimals and the stored
    // value is 12.3456, "12.35" parses to 12.35, which differs, so toString shows every digit.
    edtCredit->setText(limit.isNull() || Money::parse(shown) == limit.asMoney() ? shown : limit.asMoney().toString());
}

std::optional<QVariant> TfrmEditCustom::CreditLimitValue() const
{
    const QString t = edtCredit->text().trimmed();
    // An empty box is a valid answer: a null variant inside the optional, which stores no limit.
    if (t.isEmpty())
        return QVariant(); // no limit
    const auto v = Money::parse(t);
    // The column holds 14 digits before the point.
    if (!v || v->isNegative() || *v > Money::fromRaw(999999999999999999LL))
        return std::nullopt;
    return QVariant::fromValue(*v);
}

bool TfrmEditCustom::CheckInput()
{
    // The checks run in the dialog's order. The first one that fails warns, puts the user on the
    // box at fault and returns false.
    if (edtCode->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("客户编码不能为空。"));
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("客户名称不能为空。"));
        edtName->setFocus();
        return false;
    }
    if (cbbState->currentText().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("使用状态不能为空。"));
        cbbState->showPopup();
        return false;
    }
    if (edtClass->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("所属分类不能为空。"));
        edtClass->setFocus();
        return false;
    }
    // Duplicate codes are looked up only when adding, since editing disables the code box.
    if (FOpt == otAdd && dm->HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), edtCode->text())) {
        ShowWarnMsg(QStringLiteral("系统已存在相同的客户编码，请重新录入。"));
        edtCode->setFocus();
        edtCode->selectAll();
        return false;
    }
    if (!CreditLimitValue()) {
        ShowWarnMsg(QStringLiteral("信用额度请输入不小于0的金额，不限额度请留空。"));
        edtCredit->setFocus();
        edtCredit->selectAll();
        return false;
    }
    // The stop confirmation comes last, so the user is asked only once every other check has
    // passed.
    if (cbbState->currentText() == StateOff
        && !AskYesNo(QStringLiteral("是否要停用该客户信息？停用后在业务单据中将不能使用本信息，继续吗？")))
        return false;
    return true;
}

void TfrmEditCustom::Fill(Dataset &ds, bool adding)
{
    const QString now = NowText();
    if (adding) {
        const QString code = CodeToStore();
        // An empty code stops the write with an AppError before any column is set.
        if (code.isEmpty())
            throw AppError(QStringLiteral("客户编码不能为空。"));
        ds.setValue(QStringLiteral("CUSCODE"), code);
        ds.setValue(QStringLiteral("INPUTDATE"), now);
        // Receivable and payable balances start at zero only for a new customer; an update leaves
        // them as stored.
        ds.setValue(QStringLiteral("YSMONEY"), QVariant::fromValue(Money()));
        ds.setValue(QStringLiteral("YFMONEY"), QVariant::fromValue(Money()));
    }
    ds.setValue(QStringLiteral("CUSNAME"), edtName->text().trimmed());
    for (const TextBox &b : TextBoxes)
        ds.setValue(QLatin1String(b.field), findChild<QLineEdit *>(QLatin1String(b.name))->text().trimmed());
    // An empty price level is stored as an empty text.
    QString level = cbbPrice->currentText().trimmed();
    // The empty item's text may be a null string; replacing it with an empty literal stores an
    // empty text rather than a null.
    if (level.isNull())
        level = QStringLiteral("");
    ds.setValue(QStringLiteral("CUSFIELD1"), level);
    ds.setValue(QStringLiteral("CLASSID"), ClassIdOfText(edtClass->text()));
    ds.setValue(QStringLiteral("CUSSTATE"), cbbState->currentText() == StateOn);
    ds.setValue(QStringLiteral("IMCODE"), edtIMCode->text());
    ds.setValue(QStringLiteral("IMCODE2"), IMCode2Value(edtName->text(), edtIMCode->text()));
    // CheckInput has already refused an invalid limit, so value_or only guards; an empty box
    // stores null.
    ds.setValue(QStringLiteral("CREDITLIMIT"), CreditLimitValue().value_or(QVariant()));
    // Uses the same timestamp as INPUTDATE, so on insert both dates are equal.
    ds.setValue(QStringLiteral("LASTDATE"), now);
    ds.setValue(QStringLiteral("OPERMAN"), G().CurUserName.trimmed());
}

bool TfrmEditCustom::InsertRecord()
{
    return PostRecord(dm->fdZlCustom, true, [this](Dataset &ds) { Fill(ds, true); });
}

bool TfrmEditCustom::UpdateRecord()
{
    return PostRecord(dm->fdZlCustom, false, [this](Dataset &ds) { Fill(ds, false); });
}

void TfrmEditCustom::btnEditCodeClick()
{
    // The pairs name the bill tables and columns that also hold the customer code, passed along
    // with the customer table and its key.
    ChangeRecordCode(dm->fdZlCustom, QStringLiteral("ZLCUSTOM"), QStringLiteral("CUSCODE"),
                     {{QStringLiteral("BUSBILL"), QStringLiteral("CUSCODE")}, {QStringLiteral("SKFKBILL"), QStringLiteral("UNITCODE")}},
                     QStringLiteral("编码修改成功，刷新客户资料窗口将会看到已修改的编码。"));
}
