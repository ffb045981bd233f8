/*
 * Runs the login dialog. The name box holds only the last user's name until it drops down or an
 * arrow key is pressed; then it reloads the active operators. Login fetches the active rows with
 * the chosen name, verifies the typed password against each stored salted hash, and rewrites the
 * hash when PasswordHash says it needs a rehash. A successful login fills the G() globals,
 * remembers the name in dm->vars and the ini file, sets FCanLogin and accepts. The 找回密码 label
 * opens TfrmGetPassWord.
 */
#include "UnitLogin.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "UnitGetPassWord.h"
#include "forms/UnitProcess.h"
#include "db/BillLog.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A name list that refills itself each time it drops down.
class NameCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    // The list is refilled before it opens. If the refill fails, the old items are cleared and the
    // list opens on what is left.
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
};

// Stores the password again with today's iteration count, unless it was changed meanwhile. A
// failure here does not stop the login: the old hash still verifies.
void upgradeHash(const QString &code, const QString &oldHash, const QString &password)
{
    try {
        TransactionGuard tx(*dm->fdCon);
        // The AND UserPassWord=:sOld condition makes this a no-op when the stored hash has changed
        // since it was read. For example, another session that changed the password leaves zero
        // rows matched.
        dm->fdCon->exec(QStringLiteral("UPDATE ZlUserInfo SET UserPassWord=:sNew WHERE UserCode=:sCode AND UserPassWord=:sOld"),
                        {{QStringLiteral("sNew"), PasswordHash::make(password)},
                         {QStringLiteral("sCode"), code},
                         {QStringLiteral("sOld"), oldHash}});
        tx.commit();
    } catch (const std::exception &e) {
        qWarning("password hash not upgraded: %s", qPrintable(ErrorText(e)));
    }
}
}

TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("系统登陆"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(565, 318);

    auto *banner = new QLabel(QStringLiteral("岚禾销售送货单软件"), this);
    banner->setObjectName(QStringLiteral("lbBanner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setFixedHeight(96);
    banner->setStyleSheet(QStringLiteral("color: white; font-size: 22pt; font-weight: bold;"
                                         "background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                         " stop:0 #1F4E8C, stop:1 #3C7CC4);"));

    auto *combo = new NameCombo(this);
    // Hooks the name list's drop-down to cbbNameDropDown, so every opening reloads the names from
    // the database.
    combo->onDropDown = [this] { cbbNameDropDown(); };
    cbbName = combo;
    cbbName->setObjectName(QStringLiteral("cbbName"));
    // Key presses reach eventFilter before the combo box sees them.
    cbbName->installEventFilter(this);
    edtPassWord = new QLineEdit(this);
    edtPassWord->setObjectName(QStringLiteral("edtPassWord"));
    edtPassWord->setMaxLength(20);
    edtPassWord->setEchoMode(QLineEdit::Password);
    btnLogin = new QPushButton(QStringLiteral("登 陆(&L)"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("退 出(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    Label2 = new QLabel(QStringLiteral("找回密码"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: #1F4E8C; text-decoration: underline;"));
    Label2->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so a mouse release on it is caught in eventFilter instead.
    Label2->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("初次使用密码为空，请直接点击登陆！"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #C00000;"));

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(12);
    fields->addWidget(new QLabel(QStringLiteral("操作员"), this), 0, 0);
    fields->addWidget(cbbName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("密    码"), this), 1, 0);
    fields->addWidget(edtPassWord, 1, 1);
    fields->addWidget(Label2, 1, 2);
    fields->setColumnMinimumWidth(1, 240);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label1);
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(BitBtn2);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(80, 16, 24, 16);
    body->addLayout(fields);
    body->addStretch();
    body->addLayout(buttons);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(banner);
    lay->addLayout(body, 1);

    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmLogin::BitBtn2Click);
}

void TfrmLogin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TfrmLogin::FormShow()
{
    // Each showing starts logged-out. The list holds a single item, the trimmed last user, or an
    // empty item when dm is null, and focus goes to the password field.
    FCanLogin = false;
    cbbName->clear();
    cbbName->addItem(dm ? dm->vars.LastLoginUser.trimmed() : QString());
    edtPassWord->setFocus();
}

void TfrmLogin::cbbNameDropDown()
{
    // The current text is kept so it can be selected again after the reload. If that name is no
    // longer active, findText returns -1 and no item is selected.
    const QString current = cbbName->currentText();
    try {
        dm->fdCommon->setSql(QStringLiteral("SELECT UserName FROM ZlUserInfo where UseState=1"));
        dm->fdCommon->open();
        QStringList names;
        for (int r = 0; r < dm->fdCommon->recordCount(); ++r)
            names << dm->fdCommon->value(r, 0).toString();
        dm->fdCommon->close();
        cbbName->clear();
        cbbName->addItems(names);
        cbbName->setCurrentIndex(cbbName->findText(current));
    } catch (const std::exception &e) {
        dm->fdCommon->close();
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmLogin::btnLoginClick()
{
    const QString name = cbbName->currentText().trimmed();
    if (name.isEmpty()) {
        ShowInfoMsg(QStringLiteral("操作员名称不能为空。"));
        // Opening the popup reloads the active operators through NameCombo::showPopup.
        cbbName->showPopup();
        return;
    }
    const QString password = edtPassWord->text().trimmed();
    QString code, storedHash;
    try {
        WaitScope wait;
        Dataset *q = dm->fdCommon;
        // The password is a salted hash: fetch the candidates and verify here, not in SQL.
        q->setSql(QStringLiteral("SELECT USERCODE, USERPASSWORD FROM ZlUserInfo WHERE UserName=:sName and UseState=1"));
        q->setParam(QStringLiteral("sName"), name);
        q->open();
        // The loop stops at the first row whose hash verifies. An empty password can match only a
        // stored hash of an empty password.
        for (int r = 0; r < q->recordCount() && code.isEmpty(); ++r)
            if (PasswordHash::verify(q->value(r, 1).toString(), password)) {
                code = q->value(r, 0).toString().trimmed();
                storedHash = q->value(r, 1).toString();
            }
        q->close();
        // The upgrade runs only after a successful verify, because it needs the plain password.
        // upgradeHash catches its own errors, so the login goes on either way.
        if (!code.isEmpty() && PasswordHash::needsRehash(storedHash))
            upgradeHash(code, storedHash, password);
    } catch (const std::exception &e) {
        dm->fdCommon->close();
        ShowErrorMsg(ErrorText(e));
        return;
    }
    // A wrong name and a wrong password give the same message.
    if (code.isEmpty()) {
        ShowInfoMsg(QStringLiteral("操作员或密码不正确。"));
        edtPassWord->selectAll();
        edtPassWord->setFocus();
        return;
    }
    // BillLog::Identify gets the name after CurUserName is set and before CurUserCode and
    // CurUserPwd are set.
    G().CurUserName = name;
    BillLog::Identify(*dm->fdCon, name);
    G().CurUserCode = code;
    G().CurUserPwd = password;
    FCanLogin = true;
    dm->vars.LastLoginUser = name;
    // Failing to write the ini file is shown as an error but does not stop the login: FCanLogin is
    // already true and accept still runs.
    try {
        SysIni().writeString(QStringLiteral("SysSet"), QStringLiteral("LastLoginUser"), name);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
    accept();
}

void TfrmLogin::BitBtn2Click()
{
    FCanLogin = false;
    reject();
}

// Runs modally and changes nothing in this dialog. The operator still types the new password
// afterwards.
void TfrmLogin::Label2Click()
{
    TfrmGetPassWord form(this);
    form.exec();
}

bool TfrmLogin::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == cbbName && ev->type() == QEvent::KeyPress) {
        // A name can only be chosen from the list: typed characters open it instead.
        auto *k = static_cast<QKeyEvent *>(ev);
        const QString text = k->text();
        // Printable characters are swallowed and open the list, so free text never reaches the
        // box. For example, typing "a" shows the list and does not edit the name.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            cbbName->showPopup();
            return true;
        }
        // The arrows step through all operators, not only the last one's name: the list is
        // filled first.
        const int key = k->key();
        // Alt+Down is left alone. The arrow key itself is not consumed, so after the reload the
        // box moves through the full list.
        if (!(k->modifiers() & Qt::AltModifier)
            && (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp))
            cbbNameDropDown();
    }
    if (obj == Label2 && ev->type() == QEvent::MouseButtonRelease) {
        Label2Click();
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}
