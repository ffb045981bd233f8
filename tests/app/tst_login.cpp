/*
 * Tests the login dialog, the password recovery form, the hint-question form and the stored
 * password hashes, each against a fresh account-set database. Each test makes a TempHome, opens a
 * data module with OpenTestDm and adds operators with addOperator, which stores the password and
 * the hint answer as hashes; stored reads one column back for one operator code. A
 * ScriptedPrompter is told, in order, each message or input prompt a form must show, and done()
 * checks that all of them came. Login drives TfrmLogin the way a click on its button would and
 * reports CanLogin.
 */
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "app/UnitGetPassWord.h"
#include "app/UnitLogin.h"
#include "admin/UnitModWenTi.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QTest>
#include "TestMain.h"

namespace {
// In these tests, state 1 is an operator in use and 0 a disabled one. The answer is hashed even
// when it is empty.
void addOperator(const QString &code, const QString &name, const QString &pwd, int state,
                 const QString &question = QString(), const QString &answer = QString())
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE, USERWENTI, USERDAAN) "
                                   "VALUES (:c, :n, :p, :s, :q, :a)"),
                    {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("p"), PasswordHash::make(pwd)},
                     {QStringLiteral("s"), state}, {QStringLiteral("q"), question}, {QStringLiteral("a"), PasswordHash::make(answer)}});
}

// Column and code are put into the SQL text by substitution, so code must contain no quote; the
// value comes back as text.
QString stored(const QString &column, const QString &code)
{
    return Scalar(QStringLiteral("SELECT %1 FROM ZLUSERINFO WHERE USERCODE='%2'").arg(column, code)).toString();
}

// A stored hash as PasswordHash writes them, made with the given iteration count.
QString hashWith(int iterations, const QString &secret)
{
    // A fixed 16-byte salt and a 32-byte SHA-256 key, in the form pbkdf2$count$base64 salt$base64
    // key, so the count can be chosen freely.
    const QByteArray salt = "0123456789abcdef";
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt, iterations, 32);
    return QStringLiteral("pbkdf2$%1$%2$%3").arg(iterations).arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// Field 1 is the text between the first and the second '$'; text that is not a number gives 0.
int iterationsIn(const QString &hash) { return hash.section(QLatin1Char('$'), 1, 1).toInt(); }

// Logs in through the dialog as a user would: name chosen, password typed, "登 陆" pressed.
bool Login(const QString &name, const QString &password)
{
    // The dialog is shown so that its widgets behave as in use; after clear and addItem, the given
    // name is the only item and the current text.
    TfrmLogin login;
    login.show();
    login.cbbName->clear();
    login.cbbName->addItem(name);
    login.edtPassWord->setText(password);
    login.btnLoginClick();
    return login.CanLogin();
}
}

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void login_data();
    void login();
    void loginDialog();
    void recovery();
    void recoveryKeys();
    void hintQuestion();
    void hashIterations();
};

void TestLogin::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code"); // empty: refused
    // A new account set has admin with an empty password.
    QTest::newRow("new account set: admin, empty password") << "admin" << "" << "admin";
    QTest::newRow("admin, wrong password") << "admin" << "x" << "";
    QTest::newRow("operator") << "张三" << "pw_1" << "E01";
    // The blanks around the password are trimmed before the check, and CurUserPwd keeps the
    // trimmed text.
    QTest::newRow("blanks around the password") << "张三" << "  pw_1 " << "E01";
    QTest::newRow("letter case counts") << "张三" << "PW_1" << "";
    // A disabled operator is refused even with the right password.
    QTest::newRow("disabled operator, right password") << "李四" << "pw2" << "";
    QTest::newRow("name that no longer exists") << "王五" << "" << "";
}

void TestLogin::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, code);
    TempHome home;
    auto d = OpenTestDm();
    addOperator(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("pw_1"), 1);
    addOperator(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("pw2"), 0);
    ScriptedPrompter p;
    // A refusal must show exactly this one information message.
    if (code.isEmpty())
        p.expect(Prompter::Info, QStringLiteral("操作员或密码不正确。"));
    QCOMPARE(Login(name, password), !code.isEmpty());
    QVERIFY(p.done());
    QCOMPARE(G().CurUserCode, code);
    // On a refusal LastLoginUser keeps "admin", and on success it holds the name that logged in.
    const QString last = SysIni().readString(QStringLiteral("SysSet"), QStringLiteral("LastLoginUser"), QString());
    if (code.isEmpty()) {
        QCOMPARE(last, QStringLiteral("admin")); // the first-run value, untouched
        QVERIFY(G().CurUserPwd.isEmpty());
    } else {
        QCOMPARE(G().CurUserName, name);
        QCOMPARE(G().CurUserPwd, password.trimmed());
        QCOMPARE(last, name);
    }
}

void TestLogin::loginDialog()
{
    TempHome home;
    auto d = OpenTestDm();
    addOperator(QStringLiteral("E01"), QStringLiteral("张三"), QString(), 1);
    addOperator(QStringLiteral("E02"), QStringLiteral("李四"), QString(), 0);
    // The stored last user carries blanks and names no operator, but the dialog proposes it
    // trimmed.
    d->vars.LastLoginUser = QStringLiteral(" 已删除的人 ");

    TfrmLogin login;
    login.show();
    QCOMPARE(login.cbbName->currentText(), QStringLiteral("已删除的人")); // proposed even if gone
    QCOMPARE(login.focusWidget(), login.edtPassWord);

    // Down in the operator box steps to another operator in use.
    {
        TfrmLogin other;
        other.show();
        other.cbbName->setFocus();
        // Starting from the proposed unknown name, each Down press moves to an operator in use.
        // The two presses must land on admin and the enabled operator, in either order, so the
        // list is sorted before the comparison.
        QTest::keyClick(other.cbbName, Qt::Key_Down);
        QVERIFY(other.cbbName->currentText() == QStringLiteral("admin") || other.cbbName->currentText() == QStringLiteral("张三"));
        const QString first = other.cbbName->currentText();
        QTest::keyClick(other.cbbName, Qt::Key_Down);
        QStringList seen{first, other.cbbName->currentText()};
        seen.sort();
        QCOMPARE(seen, QStringList({QStringLiteral("admin"), QStringLiteral("张三")}));
    }

    // The list holds the operators in use only.
    login.cbbNameDropDown();
    QStringList names;
    for (int i = 0; i < login.cbbName->count(); ++i)
        names << login.cbbName->itemText(i);
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("admin"), QStringLiteral("张三")}));

    // A name cannot be typed: the key opens the list and changes nothing.
    login.cbbName->setCurrentIndex(login.cbbName->findText(QStringLiteral("张三")));
    // The key press must not change the name; hidePopup closes the list it opens so that the next
    // steps start with the popup closed.
    QTest::keyClick(login.cbbName, Qt::Key_A);
    QCOMPARE(login.cbbName->currentText(), QStringLiteral("张三"));
    login.cbbName->hidePopup();

    // No name at all.
    login.cbbName->setCurrentIndex(-1);
    ScriptedPrompter p;
    p.expect(Prompter::Info, QStringLiteral("操作员名称不能为空。"));
    login.btnLoginClick();
    login.cbbName->hidePopup();
    QVERIFY(p.done());
    QVERIFY(!login.CanLogin());

    // Enter in the name or the password field logs in.
    for (QWidget *field : {static_cast<QWidget *>(login.cbbName), static_cast<QWidget *>(login.edtPassWord)}) {
        TfrmLogin again;
        again.show();
        again.cbbName->clear();
        again.cbbName->addItem(QStringLiteral("admin"));
        QTest::keyClick(field == login.cbbName ? static_cast<QWidget *>(again.cbbName) : again.edtPassWord, Qt::Key_Return);
        QVERIFY(again.CanLogin());
        QCOMPARE(G().CurUserCode, QStringLiteral("admin"));
        // CurUserCode is cleared so the next round has to prove its own login.
        G().CurUserCode.clear();
    }
}

void TestLogin::recovery()
{
    TempHome home;
    auto d = OpenTestDm();
    // The question is stored as plain text, and only the answer is hashed.
    const QString q = QStringLiteral("我的家乡在那里");
    addOperator(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("old"), 0, q, QStringLiteral("杭州"));
    const QString before = stored(QStringLiteral("USERPASSWORD"), QStringLiteral("E02"));
    // Neither column holds the password or the answer in plain text.
    QVERIFY(!before.contains(QStringLiteral("old")));
    QVERIFY(!stored(QStringLiteral("USERDAAN"), QStringLiteral("E02")).contains(QStringLiteral("杭州")));

    TfrmGetPassWord form;
    ScriptedPrompter p;
    // Empty fields, each with its own message.
    p.expect(Prompter::Warn, QStringLiteral("请输入操作员。"));
    form.btnYesClick();
    form.edtUserCode->setText(QStringLiteral("李四"));
    // The handler is called directly, as leaving the field would; it looks the question up by the
    // operator name.
    form.edtUserCodeExit();
    QCOMPARE(form.edtWen->text(), q); // leaving the name fills the question
    p.expect(Prompter::Warn, QStringLiteral("请输入密码提示答案。"));
    form.btnYesClick();

    // A wrong answer.
    form.edtTi->setText(QStringLiteral("上海"));
    p.expect(Prompter::Warn, QStringLiteral("密码找回失败，请正确填入您的信息。"));
    form.btnYesClick();

    // The right answer (even for a disabled operator), but the new password typed differently.
    form.edtTi->setText(QStringLiteral(" 杭州 "));
    p.expectInput(QStringLiteral("身份验证成功，请输入新的登陆密码："), QStringLiteral("new1"));
    p.expectInput(QStringLiteral("请再次输入新的登陆密码："), QStringLiteral("new2"));
    p.expect(Prompter::Warn, QStringLiteral("两次输入的新密码不一致，请重新输入。"));
    form.btnYesClick();
    // When the two new passwords differ, the stored hash stays unchanged.
    QCOMPARE(stored(QStringLiteral("USERPASSWORD"), QStringLiteral("E02")), before);

    p.expectInput(QStringLiteral("身份验证成功，请输入新的登陆密码："), QStringLiteral("new1"));
    // The second entry " new1" is accepted as matching "new1", and the hash then verifies against
    // "new1", so the entries are trimmed.
    p.expectInput(QStringLiteral("请再次输入新的登陆密码："), QStringLiteral(" new1"));
    p.expect(Prompter::Info, QStringLiteral("恭喜您！密码已找回成功，新的登陆密码已经生效，请记住新密码。"));
    form.btnYesClick();
    QVERIFY(p.done());
    const QString after = stored(QStringLiteral("USERPASSWORD"), QStringLiteral("E02"));
    QVERIFY(PasswordHash::verify(after, QStringLiteral("new1")));
    QVERIFY(!after.contains(QStringLiteral("new1")));
}

void TestLogin::recoveryKeys()
{
    TempHome home;
    auto d = OpenTestDm();
    addOperator(QStringLiteral("E01"), QStringLiteral("张三"), QString(), 1, QStringLiteral("我的生日是多少"), QStringLiteral("0101"));
    TfrmGetPassWord form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.edtUserCode->setFocus();
    form.edtUserCode->setText(QStringLiteral("张三"));
    // Return in the name field fills in the question and moves the focus to the answer field.
    QTest::keyClick(form.edtUserCode, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.edtTi);
    QCOMPARE(form.edtWen->text(), QStringLiteral("我的生日是多少"));
    // Enter in the answer submits.
    ScriptedPrompter p;
    p.expect(Prompter::Warn, QStringLiteral("请输入密码提示答案。"));
    // Return in the empty answer field submits the form, which then warns that no answer was
    // given.
    QTest::keyClick(form.edtTi, Qt::Key_Return);
    QVERIFY(p.done());
}

void TestLogin::hintQuestion()
{
    TempHome home;
    auto d = OpenTestDm();
    // The administrator has never set a question: password and empty old answer let him set one.
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
    {
        TfrmModWenTi form;
        form.show();
        QCOMPARE(form.edtCode->text(), QStringLiteral("admin"));
        // The old-question box offers 10 entries and shows none, since no question is set yet.
        QCOMPARE(form.cbbOldWenTi->count(), 10);
        QCOMPARE(form.cbbOldWenTi->currentText(), QString());
        form.cbbNewWenTi->setEditText(QStringLiteral("我的中学老师是谁"));
        // The answer is stored trimmed: it verifies against the text without its blanks.
        form.edtNewDaan->setText(QStringLiteral(" 王老师 "));
        ScriptedPrompter p;
        p.expect(Prompter::Notice, QStringLiteral("新的密码提示问题修改成功，请您记住新的内容。"));
        form.btnYesClick();
        QVERIFY(p.done());
    }
    QCOMPARE(stored(QStringLiteral("USERWENTI"), QStringLiteral("admin")), QStringLiteral("我的中学老师是谁"));
    QVERIFY(PasswordHash::verify(stored(QStringLiteral("USERDAAN"), QStringLiteral("admin")), QStringLiteral("王老师")));

    // Now the old answer is needed, and a wrong password is refused.
    TfrmModWenTi form;
    form.show();
    QCOMPARE(form.cbbOldWenTi->currentText(), QStringLiteral("我的中学老师是谁"));
    form.cbbNewWenTi->setEditText(QStringLiteral("我最爱的人是谁"));
    form.edtNewDaan->setText(QStringLiteral("x"));
    ScriptedPrompter p;
    // Two refused tries: an empty password with an empty old answer, which no longer passes once a
    // question is set, and a wrong password with the right answer. Each try gives the same
    // warning.
    for (const auto &[pwd, answer] : {std::pair{QStringLiteral(""), QStringLiteral("")},
                                      std::pair{QStringLiteral("bad"), QStringLiteral("王老师")}}) {
        form.edtPassword->setText(pwd);
        form.edtOldDaan->setText(answer);
        p.expect(Prompter::Warn, QStringLiteral("密码或密码提示问题错误，请重新输入。"));
        form.btnYesClick();
    }
    QVERIFY(p.done());
    // The refused tries leave the stored question unchanged.
    QCOMPARE(stored(QStringLiteral("USERWENTI"), QStringLiteral("admin")), QStringLiteral("我的中学老师是谁"));

    // With no current user name and an empty code field, the form refuses and shows its own
    // warning.
    G().CurUserName.clear();
    form.edtCode->clear();
    p.expect(Prompter::Warn, QStringLiteral("当前的操作员为空，不能操作，请关闭该窗口或退出软件重新登陆再重试。"));
    form.btnYesClick();
    QVERIFY(p.done());
}

#include "tst_login.moc"
void TestLogin::hashIterations()
{
    // A newly made hash uses at least 200000 iterations.
    QVERIFY(iterationsIn(PasswordHash::make(QStringLiteral("x"))) >= 200000);
    TempHome home;
    auto d = OpenTestDm();
    addOperator(QStringLiteral("E01"), QStringLiteral("张三"), QString(), 1);
    addOperator(QStringLiteral("E02"), QStringLiteral("李四"), QString(), 1);
    auto setHash = [](const QString &code, const QString &hash) {
        dm->fdCon->exec(QStringLiteral("UPDATE ZLUSERINFO SET USERPASSWORD=:p WHERE USERCODE=:c"),
                        {{QStringLiteral("p"), hash}, {QStringLiteral("c"), code}});
    };

    // A hash of an older release still lets its operator in, and is stored anew with today's count.
    const QString old = hashWith(20000, QStringLiteral("pw_1"));
    // E01 gets a hash made with only 20000 iterations.
    setHash(QStringLiteral("E01"), old);
    ScriptedPrompter p;
    p.expect(Prompter::Info, QStringLiteral("操作员或密码不正确。"));
    QVERIFY(!Login(QStringLiteral("张三"), QStringLiteral("wrong")));
    QCOMPARE(stored(QStringLiteral("USERPASSWORD"), QStringLiteral("E01")), old); // only a successful login upgrades
    // A successful login with the old hash stores a new one, with today's iteration count.
    QVERIFY(Login(QStringLiteral("张三"), QStringLiteral("pw_1")));
    const QString upgraded = stored(QStringLiteral("USERPASSWORD"), QStringLiteral("E01"));
    QVERIFY(iterationsIn(upgraded) >= 200000);
    QVERIFY(!PasswordHash::needsRehash(upgraded));
    QVERIFY(PasswordHash::verify(upgraded, QStringLiteral("pw_1")));
    // A second login leaves the stored hash as it is, since needsRehash is false for it.
    QVERIFY(Login(QStringLiteral("张三"), QStringLiteral("pw_1")));
    QCOMPARE(stored(QStringLiteral("USERPASSWORD"), QStringLiteral("E01")), upgraded);

    // A row asking for more work than any hash of the program needs is refused, not computed,
    // even when the count and the hash agree.
    const QString tooMany = hashWith(PasswordHash::MaxIterations + 1, QStringLiteral("pw2"));
    QVERIFY(!PasswordHash::verify(tooMany, QStringLiteral("pw2")));
    QVERIFY(!PasswordHash::needsRehash(tooMany));
    setHash(QStringLiteral("E02"), tooMany);
    p.expect(Prompter::Info, QStringLiteral("操作员或密码不正确。"));
    QVERIFY(!Login(QStringLiteral("李四"), QStringLiteral("pw2")));
    // A row whose count is far above the limit and whose key is too short must be refused the same
    // way.
    setHash(QStringLiteral("E02"), QStringLiteral("pbkdf2$2000000000$MDEyMzQ1Njc4OWFiY2RlZg==$AAAA"));
    p.expect(Prompter::Info, QStringLiteral("操作员或密码不正确。"));
    QVERIFY(!Login(QStringLiteral("李四"), QStringLiteral("pw2")));
    QVERIFY(p.done());
}

LANHE_TEST_CLASS(TestLogin)
