/*
 * Provides the dialog that adds an operator or edits one, working on the user list dataset held by
 * the data module. AddUser and EditUser fill the fields and run the dialog modally. Save checks
 * the input, then either InsertUser writes a rights copy and the list row inside a transaction, or
 * UpdateUser changes the located row; only success closes the dialog as accepted. Passwords and
 * answers are stored as hashes, so an edit starts with them blank and blank fields keep the stored
 * values. An event filter and a check on save both limit which password characters are allowed.
 */
#include "UnitEditUser.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include "forms/UnitSelectEmp.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "admin/UnitModWenTi.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString StateOn = QStringLiteral("使用");
const QString StateOff = QStringLiteral("停用");
// The description is cut to this many characters as it is typed or pasted.
const int NoteMax = 255;
}

TfrmEditUser::TfrmEditUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditUser"));
    setWindowTitle(QStringLiteral("新增操作员"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(336, 330);

    edtEmp = new QLineEdit(this);
    edtEmp->setObjectName(QStringLiteral("edtEmp"));
    // The operator is chosen only through the picker button, which also supplies the code on add.
    edtEmp->setReadOnly(true);
    btnEmp = new QToolButton(this);
    btnEmp->setObjectName(QStringLiteral("btnEmp"));
    btnEmp->setText(QStringLiteral("..."));
    connect(btnEmp, &QToolButton::clicked, this, &TfrmEditUser::btnEmpClick);
    edtPwd1 = new QLineEdit(this);
    edtPwd1->setObjectName(QStringLiteral("edtPwd1"));
    edtPwd2 = new QLineEdit(this);
    edtPwd2->setObjectName(QStringLiteral("edtPwd2"));
    // Both password fields take at most 20 characters and go through eventFilter, which refuses
    // characters that IsPasswordChar rejects.
    for (QLineEdit *e : {edtPwd1, edtPwd2}) {
        e->setMaxLength(20);
        e->setEchoMode(QLineEdit::Password);
        e->installEventFilter(this);
    }
    cbbState = new QComboBox(this);
    cbbState->setObjectName(QStringLiteral("cbbState"));
    cbbState->addItems({StateOn, StateOff});
    cbbState->installEventFilter(this);
    cbbWen = new QComboBox(this);
    cbbWen->setObjectName(QStringLiteral("cbbWen"));
    cbbWen->setEditable(true);
    // A typed question is kept as edit text but is never added to the list of presets.
    cbbWen->setInsertPolicy(QComboBox::NoInsert);
    cbbWen->addItems(TfrmModWenTi::PresetQuestions());
    edtTi = new QLineEdit(this);
    edtTi->setObjectName(QStringLiteral("edtTi"));
    mmNote = new QPlainTextEdit(this);
    mmNote->setObjectName(QStringLiteral("mmNote"));
    mmNote->setTabChangesFocus(true);
    connect(mmNote, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = mmNote->toPlainText();
        // setPlainText fires textChanged again, but the text is then within the limit, so it stops
        // after one pass. The cursor is moved to the end because replacing the text resets it.
        if (t.size() > NoteMax) {
            mmNote->setPlainText(t.left(NoteMax));
            mmNote->moveCursor(QTextCursor::End);
        }
    });
    auto *note = new QLabel(QStringLiteral("提示：提示问题、问题答案用于找回密码"), this);
    note->setStyleSheet(QStringLiteral("color: #C00000;"));
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Not auto-default, so Enter in a field does not press Save or Exit.
    for (auto *b : {btnSave, btnExit})
        b->setAutoDefault(false);
    connect(btnSave, &QPushButton::clicked, this, &TfrmEditUser::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    auto *emp = new QHBoxLayout;
    emp->setSpacing(2);
    emp->addWidget(edtEmp);
    emp->addWidget(btnEmp);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("选择操作员"), this), 0, 0);
    grid->addLayout(emp, 0, 1);
    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("输入密码 "), edtPwd1},   {QStringLiteral("再次输入密码"), edtPwd2},
        {QStringLiteral("使用状态 "), cbbState},  {QStringLiteral("提示问题 "), cbbWen},
        {QStringLiteral("问题答案"), edtTi},      {QStringLiteral("用户描述 "), mmNote},
    };
    // Row 0 holds the operator picker, so each pair goes one row lower.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i + 1, 0, Qt::AlignTop);
        grid->addWidget(rows[i].second, i + 1, 1);
    }
    mmNote->setFixedHeight(48);
    grid->setVerticalSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(note);
    lay->addLayout(buttons);
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

// Allows ASCII letters, digits and the four signs ! . _ ~. For example, 'a' and '7' pass, while
// '@' and any Chinese character fail.
bool TfrmEditUser::IsPasswordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '!' || u == '.'
           || u == '_' || u == '~';
}

// Every field is cleared and the state is reset to in use, so the dialog opens empty whatever it
// held before.
void TfrmEditUser::prepareAdd()
{
    Opt = Add;
    setWindowTitle(QStringLiteral("新增操作员"));
    FCode.clear();
    for (QLineEdit *e : {edtEmp, edtPwd1, edtPwd2, edtTi})
        e->clear();
    cbbWen->setEditText(QString());
    mmNote->clear();
    cbbState->setCurrentText(StateOn);
    edtEmp->setFocus();
}

bool TfrmEditUser::prepareEdit(const QString &AUserCode)
{
    Opt = Edit;
    setWindowTitle(QStringLiteral("修改操作员"));
    Dataset *ds = dm->fdUser;
    // False when the list is closed or has no such code; EditUser then returns without showing the
    // dialog.
    if (!ds->isOpen() || !ds->locate(QStringLiteral("USERCODE"), AUserCode.trimmed()))
        return false;
    FCode = ds->fieldByName(QStringLiteral("USERCODE")).asString().trimmed();
    edtEmp->setText(ds->fieldByName(QStringLiteral("USERNAME")).asString().trimmed());
    // Passwords are stored as hashes: empty fields keep the stored password.
    edtPwd1->clear();
    edtPwd2->clear();
    mmNote->setPlainText(ds->fieldByName(QStringLiteral("USERNOTE")).asString());
    // A stored state of 1 shows as in use; any other value shows as stopped.
    cbbState->setCurrentText(ds->fieldByName(QStringLiteral("USESTATE")).asInt() == 1 ? StateOn : StateOff);
    // Question and answer start blank; UpdateUser writes each one only when it was filled in.
    cbbWen->setEditText(QString());
    edtTi->clear();
    return true;
}

bool TfrmEditUser::AddUser()
{
    prepareAdd();
    return exec() == QDialog::Accepted;
}

bool TfrmEditUser::EditUser(const QString &AUserCode)
{
    if (!prepareEdit(AUserCode))
        return false;
    return exec() == QDialog::Accepted;
}

void TfrmEditUser::setEmployee(const QString &empCode, const QString &empName)
{
    // On edit the user code stays fixed; only the shown name changes.
    if (Opt == Add)
        FCode = empCode.trimmed();
    edtEmp->setText(empName.trimmed());
}

void TfrmEditUser::btnEmpClick()
{
    TfrmSelectEmp picker(this);
    picker.exec();
    Dataset *q = dm->fdSelectEmp;
    // The choice is read from the picker's dataset after the picker closes. That dataset is then
    // closed whether or not a row was chosen.
    if (picker.FIsSelect)
        setEmployee(q->fieldByName(QStringLiteral("EMPCODE")).asString(), q->fieldByName(QStringLiteral("EMPNAME")).asString());
    q->close();
}

bool TfrmEditUser::CheckInput()
{
    const QString code = FCode.trimmed();
    const QString name = edtEmp->text().trimmed();
    if (code.isEmpty()) {
        ShowWarnMsg(QStringLiteral("操作员编码不能为空。"));
        return false;
    }
    if (name.isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择操作员。"));
        edtEmp->setFocus();
        return false;
    }
    // Question and answer are required only when adding; an edit may leave them blank to keep the
    // stored ones.
    if (Opt == Add && cbbWen->currentText().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入密码提示问题，用于找回密码。"));
        cbbWen->showPopup();
        return false;
    }
    if (Opt == Add && edtTi->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请输入密码提示问题的回答，用于找回密码。"));
        edtTi->setFocus();
        return false;
    }
    // Compared after trimming, so two blank fields pass; on edit that keeps the stored password.
    if (edtPwd1->text().trimmed() != edtPwd2->text().trimmed()) {
        ShowWarnMsg(QStringLiteral("两次输入的用户密码不一致，请重新输入。"));
        edtPwd2->setFocus();
        return false;
    }
    // The key filter does not see pasted text.
    for (QChar c : edtPwd1->text().trimmed())
        if (!IsPasswordChar(c)) {
            ShowWarnMsg(QStringLiteral("非法的密码字符。"));
            edtPwd1->setFocus();
            return false;
        }
    if (cbbState->currentText().isEmpty()) {
        ShowWarnMsg(QStringLiteral("请选择该用户的状态。"));
        return false;
    }
    // The built-in admin code cannot be set to stopped.
    if (cbbState->currentText() == StateOff && code == QLatin1String("admin")) {
        ShowWarnMsg(QStringLiteral("系统内置帐号，不能停用。"));
        return false;
    }
    // Uniqueness is checked only on add, since an edit keeps its code.
    if (Opt == Add && dm->HaveValue(QStringLiteral("ZLUserInfo"), QStringLiteral("USERCODE"), code)) {
        ShowWarnMsg(QStringLiteral("该操作员的编号已经存在，请选择其它职员作为操作员。"));
        return false;
    }
    // The code is compared case-insensitively here, so Admin or ADMIN is refused too, as is the
    // reserved administrator name.
    if (Opt == Add && (code.toLower() == QLatin1String("admin") || name == QStringLiteral("管理员"))) {
        ShowWarnMsg(QStringLiteral("该名称为内置管理员账号，不能添加，请重新选择。"));
        return false;
    }
    return true;
}

// Each rights catalogue row is copied for the new user with CanPop 0, then the list row is
// appended. All of this runs in one transaction that commits only after post succeeds.
bool TfrmEditUser::InsertUser()
{
    Dataset *ds = dm->fdUser;
    try {
        TransactionGuard tx(*dm->fdCon);
        // A copy of the whole rights catalogue, nothing allowed yet.
        DbQuery cat = dm->fdCon->exec(
            QStringLiteral("SELECT MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM FROM ZLFUNMODULE"));
        const QString ins = QStringLiteral("INSERT INTO ZlUserModule(UserCode, MainKey, UpKey, ModuleEnName, ModuleChName, "
                                           "IfForm, CanPop)VALUES(:P1, :P2, :P3, :P4, :P5, :P6, :P7)");
        // Text columns are trimmed before insert; the keys and the form flag are passed through as
        // read.
        while (cat.next())
            dm->fdCon->exec(ins, {{QStringLiteral("P1"), FCode.trimmed()},
                                  {QStringLiteral("P2"), cat.value(0)},
                                  {QStringLiteral("P3"), cat.value(1)},
                                  {QStringLiteral("P4"), cat.value(2).toString().trimmed()},
                                  {QStringLiteral("P5"), cat.value(3).toString().trimmed()},
                                  {QStringLiteral("P6"), cat.value(4)},
                                  {QStringLiteral("P7"), 0}});
        // The list row last: it reaches the list only when everything before it was written.
        if (!ds->isOpen())
            ds->open();
        ds->append();
        ds->setValue(QStringLiteral("USERCODE"), FCode.trimmed());
        ds->setValue(QStringLiteral("USERNAME"), edtEmp->text().trimmed());
        // The password and the answer are stored through PasswordHash::make, not as typed.
        ds->setValue(QStringLiteral("USERPASSWORD"), PasswordHash::make(edtPwd1->text().trimmed()));
        ds->setValue(QStringLiteral("USESTATE"), cbbState->currentText() == StateOn ? 1 : 0);
        ds->setValue(QStringLiteral("USERWENTI"), cbbWen->currentText().trimmed());
        ds->setValue(QStringLiteral("USERDAAN"), PasswordHash::make(edtTi->text().trimmed()));
        ds->setValue(QStringLiteral("USERNOTE"), mmNote->toPlainText().trimmed());
        ds->post();
        // Commit comes last; an exception before it leaves the transaction uncommitted.
        tx.commit();
    } catch (const std::exception &e) {
        // cancel drops the appended row so the list does not keep an unsaved record. The detail is
        // shown before the general failure message.
        ds->cancel();
        ShowInfoMsg(QStringLiteral("错误信息:") + ErrorText(e));
        ShowErrorMsg(QStringLiteral("添加用户失败，请关闭该窗口重试。"));
        return false;
    }
    ShowNoticeMsg(QStringLiteral("添加操作员成功，请返回操作员管理界面分配权限。"));
    return true;
}

bool TfrmEditUser::UpdateUser()
{
    Dataset *ds = dm->fdUser;
    try {
        // The row may have gone since the dialog opened; throwing lets the same catch cancel and
        // report it.
        if (!ds->locate(QStringLiteral("USERCODE"), FCode.trimmed()))
            throw AppError(QStringLiteral("操作员已经不存在。"));
        ds->edit();
        ds->setValue(QStringLiteral("USERNAME"), edtEmp->text().trimmed());
        // Blank password, question or answer fields leave the stored values unchanged.
        if (!edtPwd1->text().trimmed().isEmpty())
            ds->setValue(QStringLiteral("USERPASSWORD"), PasswordHash::make(edtPwd1->text().trimmed()));
        if (!cbbWen->currentText().trimmed().isEmpty())
            ds->setValue(QStringLiteral("USERWENTI"), cbbWen->currentText().trimmed());
        if (!edtTi->text().trimmed().isEmpty())
            ds->setValue(QStringLiteral("USERDAAN"), PasswordHash::make(edtTi->text().trimmed()));
        ds->setValue(QStringLiteral("USESTATE"), cbbState->currentText() == StateOn ? 1 : 0);
        ds->setValue(QStringLiteral("USERNOTE"), mmNote->toPlainText().trimmed());
        ds->post();
    } catch (const std::exception &) {
        ds->cancel();
        ShowErrorMsg(QStringLiteral("修改用户失败，请关闭该窗口重试"));
        return false;
    }
    ShowNoticeMsg(QStringLiteral("修改用户成功，请您记住该用户的新信息。"));
    return true;
}

bool TfrmEditUser::Save()
{
    // Set before every save, so post writes the row to ZLUSERINFO keyed by USERCODE.
    dm->fdUser->setUpdateTable(QStringLiteral("ZLUSERINFO"), {QStringLiteral("USERCODE")});
    try {
        // Any exception during the checks, such as from the database lookup, is shown and the
        // dialog stays open.
        if (!CheckInput())
            return false;
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return false;
    }
    // accept runs only after a successful write, so AddUser and EditUser return true only then.
    if (!(Opt == Add ? InsertUser() : UpdateUser()))
        return false;
    accept();
    return true;
}

void TfrmEditUser::btnSaveClick()
{
    Save();
}

bool TfrmEditUser::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(ev)->text();
        // Only printable text counts as typing. Keys such as Tab, Backspace and the arrows have
        // empty or non-printing text and pass through.
        const bool typed = !text.isEmpty() && text.at(0).isPrint();
        // Otherwise a typed letter would jump the combo to a matching item.
        if (obj == cbbState && typed)
            return true; // the state is chosen, not typed
        // The key is refused and a warning is shown; pasted text skips this filter and is checked
        // in CheckInput.
        if ((obj == edtPwd1 || obj == edtPwd2) && typed && !IsPasswordChar(text.at(0))) {
            ShowWarnMsg(QStringLiteral("非法的密码字符。"));
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}
