/*
 * Builds and runs the employee input form on the base input form's field grid, bound to
 * dm->fdZlEmployee. LoadCurrentRow fills the boxes and also records the staff number in
 * m_loadedCode. CheckInput validates the boxes, and Fill writes them. Inserting goes through
 * PostRecord. Updating runs its own transaction, because a changed staff number is also written
 * into the operator tables, and the logged-in operator's code follows the change. After either
 * save succeeds, StoreDefaultHandler saves the employee as the default handler if btnDefault is
 * ticked, both in the system settings and in dm->vars.
 */
#include "UnitEditEmployee.h"
#include "InputCode.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/ClassTree.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// cbbState holds these two texts; Fill stores true only for the employed text.
const QString Employed = QStringLiteral("在职");
const QString Left = QStringLiteral("离职");
}

TfrmEditEmployee::TfrmEditEmployee(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmEditEmployee"));
    dm->fdZlEmployee->setUpdateTable(QStringLiteral("ZLEMPLOYEE"), {QStringLiteral("EMPCODE")});
    lbCode->setText(QStringLiteral("职员工号"));
    BindFieldLabel(lbCode, QStringLiteral("EMPCODE"));
    AddAutoCodeBox(QStringLiteral("工号自动编码"));

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtName = edit("edtName");
    AddInput(QStringLiteral("职员姓名"), edtName, QStringLiteral("EMPNAME"));
    cbbSex = NewPickOnlyCombo(QStringLiteral("cbbSex"), {QStringLiteral("男性"), QStringLiteral("女性")});
    AddInput(QStringLiteral("职员性别 "), cbbSex, QStringLiteral("EMPSEX"));
    cbbState = NewPickOnlyCombo(QStringLiteral("cbbState"), {Employed, Left});
    AddInput(QStringLiteral("在职状态"), cbbState, QStringLiteral("EMPSTATE"));
    edtClass = NewClassEdit(QStringLiteral("edtClass"), QStringLiteral("ZlEmployeeClass"));
    AddInput(QStringLiteral("所属部门"), edtClass);
    // Defaults to today; LoadCurrentRow replaces it only with a valid stored date.
    dDate = new QDateEdit(QDate::currentDate(), this);
    dDate->setObjectName(QStringLiteral("dDate"));
    dDate->setCalendarPopup(true);
    AddInput(QStringLiteral("入职日期"), dDate, QStringLiteral("EMPINDATE"));
    edtPhone = edit("edtPhone");
    AddInput(QStringLiteral("联系电话"), edtPhone, QStringLiteral("EMPPHONE"));
    edtAddr = edit("edtAddr");
    AddInput(QStringLiteral("联系地址"), edtAddr, QStringLiteral("EMPADDR"), 2);
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    // Tab moves on to the next input instead of inserting a tab character.
    mmNote->setTabChangesFocus(true);
    mmNote->setFixedHeight(64);
    AddInput(QStringLiteral("备注说明 "), mmNote, QStringLiteral("EMPNOTE"), 2);
    btnDefault = new QCheckBox(QStringLiteral("设为单据的默认经手人"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    edtIMCode = edit("edtIMCode");
    // Read-only because edtNameChange fills it from the name on every change.
    edtIMCode->setReadOnly(true);
    AddInput(QStringLiteral("拼音简码"), edtIMCode, QStringLiteral("IMCODE"));
    int r = 0, c = 0, rs = 0, cs = 0;
    // Finds the grid row of the pinyin box, so the checkbox sits in that row at column 2 across
    // two columns.
    FFields->getItemPosition(FFields->indexOf(edtIMCode), &r, &c, &rs, &cs);
    FFields->addWidget(btnDefault, r, 2, 1, 2);
    // Chains the notes, the checkbox, the pinyin box and the auto-code button, since the checkbox
    // was added to the grid out of order.
    setTabOrder(mmNote, btnDefault);
    setTabOrder(btnDefault, edtIMCode);
    setTabOrder(edtIMCode, btnAutoCode);

    connect(edtName, &QLineEdit::textChanged, this, &TfrmEditEmployee::edtNameChange);
}

void TfrmEditEmployee::edtNameChange(const QString &text)
{
    edtIMCode->setText(GetIMCode(text));
}

void TfrmEditEmployee::AddRecord()
{
    // The base resets the form, automatic coding is prepared from the name box, and the modal
    // dialog runs until it is closed.
    TfrmBaseBaseInfoInput::AddRecord();
    PrepareAutoCode(edtName);
    exec();
}

void TfrmEditEmployee::EditRecord(const QString &ACode)
{
    TfrmBaseBaseInfoInput::EditRecord(ACode);
    // Unlike the other input forms, the code stays editable. UpdateRecord carries the new number
    // into the operator tables, and the database key refuses a number that is already taken.
    edtCode->setEnabled(true);
    btnAutoCode->setEnabled(false);
    ShowCurrentRow(edtName);
}

void TfrmEditEmployee::LoadCurrentRow()
{
    const Dataset *ds = dm->fdZlEmployee;
    if (!ds->isOpen() || ds->isEmpty())
        return;
    auto text = [ds](const char *field) { return ds->fieldByName(QLatin1String(field)).asString().trimmed(); };
    // Kept so that UpdateRecord can tell whether the staff number was changed.
    m_loadedCode = text("EMPCODE");
    edtCode->setText(m_loadedCode);
    edtName->setText(text("EMPNAME"));
    // Ticked only when the name is not empty and equals the stored default handler.
    btnDefault->setChecked(!edtName->text().isEmpty() && dm->vars.DefaultEmp.trimmed() == edtName->text());
    cbbSex->setCurrentText(text("EMPSEX"));
    cbbState->setCurrentText(ds->fieldByName(QStringLiteral("EMPSTATE")).asBool() ? Employed : Left);
    edtClass->setText(dm->GetZlClassCodeAndName(QStringLiteral("ZlEmployeeClass"), ds->fieldByName(QStringLiteral("CLASSID")).asInt()));
    const QDate joined = ds->fieldByName(QStringLiteral("EMPINDATE")).asDate();
    // A null or invalid stored date leaves the date box as it was.
    if (joined.isValid())
        dDate->setDate(joined);
    edtPhone->setText(text("EMPPHONE"));
    edtAddr->setText(text("EMPADDR"));
    mmNote->setPlainText(text("EMPNOTE"));
    edtIMCode->setText(text("IMCODE"));
}

bool TfrmEditEmployee::CheckInput()
{
    // The checks run in the dialog's order. The first one that fails warns, puts the user on the
    // box at fault and returns false.
    if (edtCode->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("工号不能为空。"));
        edtCode->setFocus();
        return false;
    }
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("姓名不能为空。"));
        edtName->setFocus();
        return false;
    }
    if (cbbSex->currentText().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择性别。"));
        cbbSex->showPopup();
        return false;
    }
    if (edtClass->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择所属分类。"));
        edtClass->setFocus();
        return false;
    }
    if (cbbState->currentText().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择职员状态。"));
        cbbState->showPopup();
        return false;
    }
    // Duplicates are looked up only when adding; on update, a taken number is caught by
    // UpdateRecord as a unique-key violation.
    if (FOpt == otAdd && dm->HaveValue(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"), edtCode->text())) {
        ShowWarnMsg(QStringLiteral("系统已存在相同的工号。"));
        edtCode->selectAll();
        edtCode->setFocus();
        return false;
    }
    return true;
}

void TfrmEditEmployee::Fill(Dataset &ds, bool adding)
{
    const QString now = NowText();
    if (adding) {
        const QString code = CodeToStore();
        // An empty code stops the write with an AppError before any column is set.
        if (code.isEmpty())
            throw AppError(QStringLiteral("工号不能为空。"));
        ds.setValue(QStringLiteral("EMPCODE"), code);
        ds.setValue(QStringLiteral("INPUTDATE"), now);
    } else {
        // On update, the number from the box is written too, so a changed number is stored with
        // the row.
        ds.setValue(QStringLiteral("EMPCODE"), edtCode->text().trimmed());
    }
    ds.setValue(QStringLiteral("CLASSID"), ClassIdOfText(edtClass->text()));
    ds.setValue(QStringLiteral("EMPNAME"), edtName->text().trimmed());
    ds.setValue(QStringLiteral("EMPSEX"), cbbSex->currentText().trimmed());
    ds.setValue(QStringLiteral("EMPPHONE"), edtPhone->text().trimmed());
    ds.setValue(QStringLiteral("EMPADDR"), edtAddr->text().trimmed());
    ds.setValue(QStringLiteral("EMPNOTE"), mmNote->toPlainText().trimmed());
    ds.setValue(QStringLiteral("EMPINDATE"), dDate->date());
    ds.setValue(QStringLiteral("EMPSTATE"), cbbState->currentText() == Employed);
    ds.setValue(QStringLiteral("IMCODE"), edtIMCode->text());
    ds.setValue(QStringLiteral("IMCODE2"), IMCode2Value(edtName->text(), edtIMCode->text()));
    ds.setValue(QStringLiteral("OPERMAN"), G().CurUserName.trimmed());
    // Uses the same timestamp as INPUTDATE, so on insert both dates are equal.
    ds.setValue(QStringLiteral("LASTDATE"), now);
}

void TfrmEditEmployee::StoreDefaultHandler()
{
    // When the box is unticked, the stored default is left unchanged.
    if (!btnDefault->isChecked())
        return;
    const QString name = edtName->text().trimmed();
    try {
        SysIni().writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), name);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    // The in-memory default is updated even when writing the setting threw; in that case the error
    // has already been shown.
    dm->vars.DefaultEmp = name;
}

bool TfrmEditEmployee::InsertRecord()
{
    if (!PostRecord(dm->fdZlEmployee, true, [this](Dataset &ds) { Fill(ds, true); }))
        return false;
    // Runs only after the row was stored. The checkbox is then cleared, so a later record entered
    // in this form does not inherit it.
    StoreDefaultHandler();
    btnDefault->setChecked(false);
    return true;
}

bool TfrmEditEmployee::UpdateRecord()
{
    Dataset *ds = dm->fdZlEmployee;
    const QString newCode = edtCode->text().trimmed();
    try {
        // The operator-table updates and the row's post share this transaction; nothing is
        // committed unless all of them succeed.
        TransactionGuard tx(*dm->fdCon);
        // An operator made from this employee carries the staff number as its code.
        if (!m_loadedCode.isEmpty() && newCode != m_loadedCode) {
            // If the row was loaded as "E01" and the box now reads "E02", every USERCODE of "E01"
            // in both tables becomes "E02".
            const QVariantMap codes{{QStringLiteral("n"), newCode}, {QStringLiteral("o"), m_loadedCode}};
            dm->fdCon->exec(QStringLiteral("UPDATE ZLUSERINFO SET USERCODE=:n WHERE USERCODE=:o"), codes);
            dm->fdCon->exec(QStringLiteral("UPDATE ZLUSERMODULE SET USERCODE=:n WHERE USERCODE=:o"), codes);
        }
        ds->edit();
        Fill(*ds, false);
        ds->post();
        tx.commit();
    } catch (const std::exception &e) {
        // Discards the pending edit so the query does not stay in edit mode after the failure.
        ds->cancel();
        const QString text = ErrorText(e);
        // A unique-key violation means another employee already has the number; any other failure
        // shows its error text.
        if (auto db = dynamic_cast<const DbError *>(&e); db && db->isUniqueViolation())
            ShowWarnMsg(QStringLiteral("系统已存在相同工号，请重新输入。"));
        else
            ShowWarnMsg(QStringLiteral("错误信息：") + text);
        return false;
    }
    // The operator logged in as this employee goes on under the new code.
    if (!m_loadedCode.isEmpty() && G().CurUserCode.trimmed() == m_loadedCode)
        G().CurUserCode = newCode;
    // Keeps a second save from this same form comparing against the old number.
    m_loadedCode = newCode;
    StoreDefaultHandler();
    return true;
}
