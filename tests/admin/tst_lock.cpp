/*
 * Exercises the lock dialog TfrmLockSys on a fresh test account set. Every way of closing it is
 * refused with a warning, and it opens only for the logged-in operator's stored password. Its exit
 * button ends the session after a confirmation, and the main menu's lock entry drives it modally.
 * ScriptedPrompter checks each expected message box in order, and done() confirms all of them were
 * shown.
 */
#include "TestSupport.h"
#include "AdminTestSupport.h"
#include "admin/UnitLockSys.h"
#include "app/UnitMain.h"
#include "core/AppGlobals.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include "TestMain.h"

namespace {
const QString AskExit = QStringLiteral("退出系统吗？");

// The operator E01, logged in with the password pwd.
void LoginAs(const QString &pwd)
{
    // The password is stored hashed, while the global keeps the plain text typed at login.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES ('E01', '张三', :p, 1)"),
                    {{QStringLiteral("p"), PasswordHash::make(pwd)}});
    G().CurUserCode = QStringLiteral("E01");
    G().CurUserName = QStringLiteral("张三");
    G().CurUserPwd = pwd;
}

// Types the password and presses Enter, as the operator would.
void Unlock(TfrmLockSys &f, const QString &typed)
{
    // Clearing first makes each call a fresh attempt, even after a wrong one left text selected.
    f.edtPWD->setFocus();
    f.edtPWD->clear();
    TypeText(f.edtPWD, typed);
    QTest::keyClick(f.edtPWD, Qt::Key_Return);
}

// A fresh account set, E01 logged in with "Pw'1", the lock dialog shown.
struct Locked
{
    // Members are built in order: a temporary home, then the data module, then the prompter. The
    // constructor body can therefore insert the operator through dm.
    TempHome home;
    std::unique_ptr<Tdm> d = OpenTestDm();
    ScriptedPrompter p;
    Locked(const QString &pwd = QStringLiteral("Pw'1")) { LoginAs(pwd); }
};
}

class TestLockSys : public QObject
{
    Q_OBJECT
private slots:
    void refusesEveryClose();
    void password_data();
    void password();
    void changedPassword();
    void exitSystem();
    void fromTheMainMenu();
};

void TestLockSys::refusesEveryClose()
{
    Locked c(QStringLiteral("Pw'1"));
    auto &p = c.p;
    TfrmLockSys f;
    f.show();
    // There is no close button in the title bar, so closing must come from the keyboard, close()
    // or the window system.
    QVERIFY(!(f.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(f.windowTitle(), QStringLiteral("系统锁定"));

    p.expect(Prompter::Warn, TfrmLockSys::RefuseText);
    QTest::keyClick(f.edtPWD, Qt::Key_Escape);
    QVERIFY(p.done());
    QVERIFY(f.isVisible());

    p.expect(Prompter::Warn, TfrmLockSys::RefuseText);
    // close() returns false because the close event was refused.
    QVERIFY(!f.close());
    QVERIFY(p.done());
    QVERIFY(f.isVisible());

    // The window system's close (Alt+F4, the title bar).
    p.expect(Prompter::Warn, TfrmLockSys::RefuseText);
    f.windowHandle()->close();
    QVERIFY(p.done());
    QVERIFY(f.isVisible());
    // FIfLocal stays 0 while the dialog has not been unlocked.
    QCOMPARE(f.FIfLocal, 0);
}

void TestLockSys::password_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right") << QStringLiteral("Pw'1") << true;
    // Blanks around the typed password are ignored.
    QTest::newRow("blanks around it") << QStringLiteral("  Pw'1 ") << true;
    QTest::newRow("letter case counts, as at login") << QStringLiteral("pw'1") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLockSys::password()
{
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    Locked c(QStringLiteral("Pw'1"));
    auto &p = c.p;
    TfrmLockSys f;
    f.show();
    if (!opens)
        p.expect(Prompter::Warn, TfrmLockSys::WrongText);
    Unlock(f, typed);
    QVERIFY(p.done());
    QCOMPARE(f.isVisible(), !opens);
    QCOMPARE(f.FIfLocal, opens ? 1 : 0);
    if (opens) {
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY(!f.FExitSystem);
    } else {
        QCOMPARE(f.focusWidget(), f.edtPWD);
        QCOMPARE(f.edtPWD->selectedText(), typed);
    }
}

// The password is the operator's stored one, also after a change since the login.
void TestLockSys::changedPassword()
{
    Locked c(QStringLiteral("old"));
    auto &p = c.p;
    // Changes the stored password after login, so the dialog must check the table rather than the
    // password remembered at login.
    dm->fdCon->exec(QStringLiteral("UPDATE ZLUSERINFO SET USERPASSWORD=:p WHERE USERCODE='E01'"),
                    {{QStringLiteral("p"), PasswordHash::make(QStringLiteral("new"))}});
    TfrmLockSys f;
    f.show();
    p.expect(Prompter::Warn, TfrmLockSys::WrongText);
    Unlock(f, QStringLiteral("old"));
    QVERIFY(p.done());
    QVERIFY(f.isVisible());
    // Another operator's password does not open it either.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES ('E02', '李四', :p, 1)"),
                    {{QStringLiteral("p"), PasswordHash::make(QStringLiteral("other"))}});
    p.expect(Prompter::Warn, TfrmLockSys::WrongText);
    Unlock(f, QStringLiteral("other"));
    QVERIFY(p.done());
    // No warning is expected, since the new stored password opens the dialog.
    Unlock(f, QStringLiteral("new"));
    QVERIFY(!f.isVisible());
    QCOMPARE(f.FIfLocal, 1);
}

void TestLockSys::exitSystem()
{
    Locked c(QStringLiteral("Pw'1"));
    auto &p = c.p;
    TfrmLockSys f;
    f.show();
    // Answering no to the exit question leaves the dialog open and the database connected.
    p.expect(Prompter::Ask, AskExit, false);
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    QVERIFY(p.done());
    QVERIFY(f.isVisible());
    QVERIFY(c.d->fdCon->isOpen());
    QVERIFY(!f.FExitSystem);

    // Answering yes closes the dialog, marks it unlocked and exiting, and closes the account set's
    // connection.
    p.expect(Prompter::Ask, AskExit, true);
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    QVERIFY(p.done());
    QVERIFY(!f.isVisible());
    QVERIFY(f.FExitSystem);
    QCOMPARE(f.FIfLocal, 1);
    QVERIFY(!c.d->fdCon->isOpen());
}

// "锁定系统" in the menu: unlocking returns to the program; "退出系统" ends it at once.
void TestLockSys::fromTheMainMenu()
{
    TempHome home;
    auto d = OpenTestDm();
    // The new set's admin has an empty password, so empty text unlocks the dialog here, unlike the
    // empty row of password_data.
    G().CurUserCode = G().CurUserName = QStringLiteral("admin"); // the new set's admin, empty password
    ScriptedPrompter p;
    TfrmMain main;
    main.FormCreate();
    main.show();
    int ended = 0;
    // Replaces ending the program with a counter so the test process keeps running.
    main.endApplication = [&ended] { ++ended; };
    for (const char *name : {"mmSysSet", "mmSQL", "mmLock"})
        QCOMPARE(main.entryState(QLatin1String(name)), TfrmMain::Allowed);

    bool seen = false;
    // The dialog runs modally inside trigger(), so this timer fires within its event loop and acts
    // on it. seen records that the active modal widget really was the lock dialog.
    QTimer::singleShot(0, [&] {
        auto *f = qobject_cast<TfrmLockSys *>(QApplication::activeModalWidget());
        if (!(seen = f != nullptr))
            return;
        Unlock(*f, QString());
    });
    main.entry(QStringLiteral("mmLock"))->trigger();
    QVERIFY(seen);
    QCOMPARE(ended, 0);
    QVERIFY(d->fdCon->isOpen());

    seen = false;
    QTimer::singleShot(0, [&] {
        auto *f = qobject_cast<TfrmLockSys *>(QApplication::activeModalWidget());
        if (!(seen = f != nullptr))
            return;
        p.expect(Prompter::Ask, AskExit, true);
        QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
    });
    main.entry(QStringLiteral("mmLock"))->trigger();
    QVERIFY(seen);
    QVERIFY(p.done());
    // Exiting from the lock dialog ends the application exactly once and closes the connection.
    QCOMPARE(ended, 1);
    QVERIFY(!d->fdCon->isOpen());
}

LANHE_TEST_CLASS(TestLockSys)
#include "tst_lock.moc"
