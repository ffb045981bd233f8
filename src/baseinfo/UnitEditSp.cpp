/*
 * Builds and runs the product input form on the base input form's field grid, bound to
 * dm->fdSpInfo. The constructor creates the boxes: the spec, brand, colour and unit boxes open the
 * group picker, and the price boxes accept only digits and a point. LoadCurrentRow fills the boxes
 * from the current row. CheckInput validates them and writes "0" into empty prices. Fill writes
 * them back through PostRecord. The first two prices are stored as money, while the second and
 * third delivery prices are stored as text in the price format, which LoadCurrentRow parses back.
 */
#include "UnitEditSp.h"
#include "InputCode.h"
#include "UnitGroup.h"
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
#include <QRegularExpressionValidator>

namespace {
// cbbState holds these two texts; Fill stores true only for the on text.
const QString StateOn = QStringLiteral("启用");
const QString StateOff = QStringLiteral("停用");

// The price as stored: an empty box is 0.
Money priceOf(const QLineEdit *box)
{
    // Used for all four price boxes by Fill. An empty box counts as 0, and text that does not
    // parse throws an AppError, which stops the write.
    const QString text = box->text().trimmed();
    if (text.isEmpty())
        return Money();
    const auto m = Money::parse(text);
    if (!m)
        throw AppError(QStringLiteral("单价“%1”不是有效的数字。").arg(text));
    return *m;
}
}

TfrmEditSp::TfrmEditSp(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmEditSp"));
    dm->fdSpInfo->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    lbCode->setText(QStringLiteral("商品编码"));
    BindFieldLabel(lbCode, QStringLiteral("SPCODE"));
    AddAutoCodeBox(QStringLiteral("自动编码"));
    // Stays hidden for a new record; EditRecord shows it, because editing disables the code box.
    btnEditCode = new QPushButton(QStringLiteral("修改编码"), this);
    btnEditCode->setObjectName(QStringLiteral("btnEditCode"));
    btnEditCode->setAutoDefault(false);
    btnEditCode->hide();
    FFields->addWidget(btnEditCode, 1, FColumns * 2);

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    // Prices: digits and one decimal point only, so they cannot be negative.
    auto price = [&](const char *name) {
        QLineEdit *e = edit(name);
        // The validator also accepts an empty box and a lone point, so priceOf still has to handle
        // text that does not parse.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
        return e;
    };
    edtName = edit("edtName");
    edtSn = edit("edtSn");
    cbbCls = NewClassEdit(QStringLiteral("cbbCls"), QStringLiteral("ZlSpClass"));
    // Off comes first in the list, but a new product starts as on.
    cbbState = NewPickOnlyCombo(QStringLiteral("cbbState"), {StateOff, StateOn});
    cbbState->setCurrentText(StateOn);
    // Each picker box opens the group dialog with its own type number through PickType.
    edtKG = NewPickerEdit(QStringLiteral("edtKG"), true, [this] { PickType(edtKG, 3); });
    edtPinPai = NewPickerEdit(QStringLiteral("edtPinPai"), true, [this] { PickType(edtPinPai, 2); });
    edtColor = NewPickerEdit(QStringLiteral("edtColor"), true, [this] { PickType(edtColor, 1); });
    edtDW = NewPickerEdit(QStringLiteral("edtDW"), true, [this] { PickType(edtDW, 6); });
    edtInPrice = price("edtInPrice");
    edtOutPrice = price("edtOutPrice");
    edtOutPrice2 = price("edtOutPrice2");
    edtOutPrice3 = price("edtOutPrice3");
    edtRemark = edit("edtRemark");
    edtIMCode = edit("edtIMCode");
    // Read-only because edtNameChange fills it from the name on every change.
    edtIMCode->setReadOnly(true);

    AddInput(QStringLiteral("商品名称"), edtName, QStringLiteral("SPNAME"));
    AddInput(QStringLiteral("条形码"), edtSn, QStringLiteral("SPSN"));
    AddInput(QStringLiteral("所属类别"), cbbCls);
    AddInput(QStringLiteral("使用状态 "), cbbState, QStringLiteral("SPSTATE"));
    AddInput(QStringLiteral("商品规格"), edtKG, QStringLiteral("SPKG"));
    AddInput(QStringLiteral("品牌名称"), edtPinPai, QStringLiteral("SPPINPAI"));
    AddInput(QStringLiteral("商品颜色"), edtColor, QStringLiteral("SPCOLOR"));
    AddInput(QStringLiteral("计量单位"), edtDW, QStringLiteral("SPDW"));
    AddInput(QStringLiteral("成本单价"), edtInPrice, QStringLiteral("SPINPRICE"));
    AddInput(QStringLiteral("送货单价"), edtOutPrice, QStringLiteral("SPOUTPRICE"));
    AddInput(QStringLiteral("送货单价二"), edtOutPrice2, QStringLiteral("SPFIELD1"));
    AddInput(QStringLiteral("送货单价三"), edtOutPrice3, QStringLiteral("SPFIELD2"));
    AddInput(QStringLiteral("备注"), edtRemark, QStringLiteral("SPNOTE"));
    AddInput(QStringLiteral("拼音简码"), edtIMCode, QStringLiteral("IMCODE"));
    // Puts the auto-code and code-change buttons after the pinyin box in the tab chain.
    setTabOrder(edtIMCode, btnAutoCode);
    setTabOrder(btnAutoCode, btnEditCode);

    connect(edtName, &QLineEdit::textChanged, this, &TfrmEditSp::edtNameChange);
    connect(btnEditCode, &QPushButton::clicked, this, &TfrmEditSp::btnEditCodeClick);
}

void TfrmEditSp::edtNameChange(const QString &text)
{
    edtIMCode->setText(GetIMCode(text));
}

void TfrmEditSp::PickType(QLineEdit *box, int type)
{
    TfrmGroup dlg(this);
    dlg.ShowME(type);
    // When nothing is picked, the dialog's class name is empty and the box keeps its text.
    if (!dlg.FClassName.isEmpty())
        box->setText(dlg.FClassName);
}

void TfrmEditSp::AddRecord()
{
    // The base resets the form, automatic coding is prepared from the name box, and the modal
    // dialog runs until it is closed.
    TfrmBaseBaseInfoInput::AddRecord();
    PrepareAutoCode(edtName);
    exec();
}

void TfrmEditSp::EditRecord(const QString &ACode)
{
    TfrmBaseBaseInfoInput::EditRecord(ACode);
    // The code box and auto-coding are disabled, so the product code changes only through
    // btnEditCode.
    btnAutoCode->setEnabled(false);
    edtCode->setEnabled(false);
    btnEditCode->show();
    ShowCurrentRow(edtName);
}

void TfrmEditSp::LoadCurrentRow()
{
    const Dataset *ds = dm->fdSpInfo;
    // With no open query or no row, every box keeps what it held.
    if (!ds->isOpen() || ds->isEmpty())
        return;
    auto text = [ds](const char *field) { return ds->fieldByName(QLatin1String(field)).asString().trimmed(); };
    const QString fmt = dm->vars.PriceSet;
    auto money = [&](const char *field) { return ds->fieldByName(QLatin1String(field)).asMoney().format(fmt); };
    // The second and third prices are kept as text.
    auto textPrice = [&](const char *field) { return Money::parse(text(field)).value_or(Money()).format(fmt); };
    edtCode->setText(text("SPCODE"));
    edtName->setText(text("SPNAME"));
    edtSn->setText(text("SPSN"));
    // The class is shown as text built from CLASSID; Fill turns that text back into an id with
    // ClassIdOfText.
    cbbCls->setText(dm->GetZlClassCodeAndName(QStringLiteral("zlspclass"), ds->fieldByName(QStringLiteral("CLASSID")).asInt()));
    cbbState->setCurrentText(ds->fieldByName(QStringLiteral("SPSTATE")).asBool() ? StateOn : StateOff);
    edtKG->setText(text("SPKG"));
    edtPinPai->setText(text("SPPINPAI"));
    edtColor->setText(text("SPCOLOR"));
    edtDW->setText(text("SPDW"));
    edtInPrice->setText(money("SPINPRICE"));
    edtOutPrice->setText(money("SPOUTPRICE"));
    edtOutPrice2->setText(textPrice("SPFIELD1"));
    edtOutPrice3->setText(textPrice("SPFIELD2"));
    edtRemark->setText(text("SPNOTE"));
    edtIMCode->setText(text("IMCODE"));
}

bool TfrmEditSp::CheckInput()
{
    // The checks run in the dialog's order. The first one that fails warns, puts the user on the
    // box at fault and returns false.
    if (edtCode->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("商品编码不能为空。"));
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("商品名称不能为空。"));
        edtName->setFocus();
        return false;
    }
    if (cbbCls->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("该商品所属类别不能为空。"));
        cbbCls->setFocus();
        return false;
    }
    if (cbbState->currentText().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("使用状态不能为空。"));
        cbbState->showPopup();
        return false;
    }
    // Empty prices are written back as "0" before saving, so the user sees the value that will be
    // stored.
    for (QLineEdit *p : {edtInPrice, edtOutPrice, edtOutPrice2, edtOutPrice3})
        if (p->text().trimmed().isEmpty())
            p->setText(QStringLiteral("0"));
    // Duplicate checks are made only when adding. Names and specs count as duplicates only when
    // the SameSpName or SameSpKg setting is 1, and an empty spec is never checked.
    if (FOpt == otAdd) {
        if (dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), edtCode->text())) {
            ShowWarnMsg(QStringLiteral("注：商品编号具有唯一性，不能重复。系统已存在了相同的商品资料编码，请重新录入。"));
            edtCode->setFocus();
            edtCode->selectAll();
            return false;
        }
        if (dm->vars.SameSpName == 1
            && dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpName"), edtName->text())) {
            ShowWarnMsg(QStringLiteral("已存在相同商品名称， 不能录入。"));
            return false;
        }
        if (dm->vars.SameSpKg == 1 && !edtKG->text().trimmed().isEmpty()
            && dm->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpKg"), edtKG->text())) {
            ShowWarnMsg(QStringLiteral("已存在相同商品规格， 不能录入。"));
            return false;
        }
    }
    // The stop confirmation comes last, so the user is asked only once every other check has
    // passed.
    if (cbbState->currentText() == StateOff
        && !AskYesNo(QStringLiteral("是否真的要停用该商品资料？停用后将不能在业务单据中使用本商品资料，继续吗？")))
        return false;
    return true;
}

void TfrmEditSp::Fill(Dataset &ds, bool adding)
{
    const QString now = NowText();
    const QString fmt = dm->vars.PriceSet;
    if (adding) {
        const QString code = CodeToStore();
        // An empty code stops the write with an AppError before any column is set.
        if (code.isEmpty())
            throw AppError(QStringLiteral("商品编码不能为空。"));
        ds.setValue(QStringLiteral("SPCODE"), code);
        ds.setValue(QStringLiteral("INPUTDATE"), now);
        // SPLOW and SPHI start at zero only for a new product; an update leaves them as stored.
        ds.setValue(QStringLiteral("SPLOW"), QVariant::fromValue(Money()));
        ds.setValue(QStringLiteral("SPHI"), QVariant::fromValue(Money()));
    }
    ds.setValue(QStringLiteral("SPNAME"), edtName->text().trimmed());
    ds.setValue(QStringLiteral("SPKG"), edtKG->text().trimmed());
    ds.setValue(QStringLiteral("SPPINPAI"), edtPinPai->text().trimmed());
    ds.setValue(QStringLiteral("SPCOLOR"), edtColor->text().trimmed());
    ds.setValue(QStringLiteral("SPDW"), edtDW->text().trimmed());
    ds.setValue(QStringLiteral("SPSN"), edtSn->text().trimmed());
    ds.setValue(QStringLiteral("CLASSID"), ClassIdOfText(cbbCls->text()));
    ds.setValue(QStringLiteral("SPINPRICE"), QVariant::fromValue(priceOf(edtInPrice)));
    ds.setValue(QStringLiteral("SPOUTPRICE"), QVariant::fromValue(priceOf(edtOutPrice)));
    // These two columns hold text, so the parsed price is formatted with PriceSet, the same format
    // LoadCurrentRow parses back.
    ds.setValue(QStringLiteral("SPFIELD1"), priceOf(edtOutPrice2).format(fmt));
    ds.setValue(QStringLiteral("SPFIELD2"), priceOf(edtOutPrice3).format(fmt));
    ds.setValue(QStringLiteral("SPNOTE"), edtRemark->text().trimmed());
    ds.setValue(QStringLiteral("SPSTATE"), cbbState->currentText() == StateOn);
    ds.setValue(QStringLiteral("IMCODE"), edtIMCode->text());
    ds.setValue(QStringLiteral("IMCODE2"), IMCode2Value(edtName->text(), edtIMCode->text()));
    // Uses the same timestamp as INPUTDATE, so on insert both dates are equal.
    ds.setValue(QStringLiteral("LASTDATE"), now);
    ds.setValue(QStringLiteral("OPERMAN"), G().CurUserName.trimmed());
}

bool TfrmEditSp::InsertRecord()
{
    return PostRecord(dm->fdSpInfo, true, [this](Dataset &ds) { Fill(ds, true); });
}

bool TfrmEditSp::UpdateRecord()
{
    return PostRecord(dm->fdSpInfo, false, [this](Dataset &ds) { Fill(ds, false); });
}

void TfrmEditSp::btnEditCodeClick()
{
    // The pair names the bill table and column that also hold the product code, passed along with
    // the product table and its key.
    ChangeRecordCode(dm->fdSpInfo, QStringLiteral("ZLSPINFO"), QStringLiteral("SPCODE"),
                     {{QStringLiteral("BUSBILL_2"), QStringLiteral("SPCODE")}},
                     QStringLiteral("编码修改成功，刷新商品资料窗口将会看到已修改的编码。"));
}
