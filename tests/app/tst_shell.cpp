/*
 * Tests the program's shell: the message dialog's size and keys, how Enter moves focus on TfrmBase
 * forms, Chinese Qt texts and masked password prompts, the single-instance lock, the startup
 * checks, and the wait window. Dialogs that block in a modal loop are driven from a zero-delay
 * single-shot timer, which fires once that loop is running. The wait tests install a
 * ProcessIndicator as the WaitIndicator and put the previous one back at the end, so the window
 * state they check belongs to that indicator alone.
 */
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "app/AppStart.h"
#include "forms/UnitBase.h"
#include "forms/UnitMsgDialog.h"
#include "forms/UnitProcess.h"
#include "forms/WidgetPrompter.h"
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void messageDialogSize();
    void messageDialogKeys_data();
    void messageDialogKeys();
    void enterMovesFocus();
    void chineseQtTextsAndMaskedPasswords();
    void singleInstance();
    void startupChecks();
    void waitWindow();
    void waitWindowReused();
    void waitGivenUp();
};

void TestShell::messageDialogSize()
{
    TfrmMsgDialog small;
    small.prepare(QStringLiteral("友情提示"), QStringLiteral("保存成功。"));
    // A short message leaves the dialog at its base size.
    QCOMPARE(small.size(), QSize(399, 187));

    TfrmMsgDialog wide;
    // A line of 120 copies of one character is wider than the base size, so the dialog grows to
    // the label's width plus 120 pixels.
    const QString longText(120, QChar(0x6D4B));
    wide.prepare(QStringLiteral("友情提示"), longText);
    QCOMPARE(wide.width(), wide.lbMsg->width() + 120);
    QVERIFY(wide.width() > 399);

    TfrmMsgDialog one;
    one.setSingleButton();
    one.prepare(QStringLiteral("系统警告"), QStringLiteral("x"));
    QVERIFY(one.btnCancel->isHidden());
    QCOMPARE(one.btnOK->text(), QStringLiteral("关闭"));
    // QRect::right is the last pixel column, so the width minus right minus 1 gives the gap after
    // the button, which must be 20.
    QCOMPARE(one.width() - one.btnOK->geometry().right() - 1, 20);
}

void TestShell::messageDialogKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter answers yes") << int(Qt::Key_Return) << true;
    QTest::newRow("Esc answers no") << int(Qt::Key_Escape) << false;
}

void TestShell::messageDialogKeys()
{
    QFETCH(int, key);
    QFETCH(bool, answer);
    TfrmMsgDialog dlg;
    // ShowMessage blocks in a modal loop, so the key is sent from a timer that fires inside it.
    // The key goes to the focus widget if there is one, otherwise to the dialog itself.
    QTimer::singleShot(0, &dlg, [&dlg, key] {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &dlg;
        QTest::keyClick(target, Qt::Key(key));
    });
    QCOMPARE(dlg.ShowMessage(QStringLiteral("系统询问"), QStringLiteral("是否删除？")), answer);
}

void TestShell::enterMovesFocus()
{
    TfrmBase form;
    auto *lay = new QVBoxLayout(&form);
    auto *a = new QLineEdit(&form);
    auto *memo = new QPlainTextEdit(&form);
    auto *c = new QLineEdit(&form);
    auto *own = new QLineEdit(&form);
    // Marks this edit as having its own Enter action, which must emit returnPressed and keep the
    // focus instead of moving on.
    TfrmBase::SetEnterAction(own);
    for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(memo), static_cast<QWidget *>(c), static_cast<QWidget *>(own)})
        lay->addWidget(w);
    auto *date = new QDateEdit(&form);
    // A different display format is set before the form is shown; the check after showing expects
    // the form to have replaced it.
    date->setDisplayFormat(QStringLiteral("dd/MM/yy"));
    lay->addWidget(date);
    auto *check = new QCheckBox(QStringLiteral("自动编码"), &form);
    auto *button = new QPushButton(QStringLiteral("保存"), &form);
    button->setAutoDefault(false);
    auto *more = new QToolButton(&form);
    more->setFocusPolicy(Qt::StrongFocus);
    auto *moreMenu = new QMenu(more);
    moreMenu->addAction(QStringLiteral("表格列设置"));
    more->setMenu(moreMenu);
    // InstantPopup makes the button do nothing but open its menu, and Enter on it is expected to
    // drop the menu down.
    more->setPopupMode(QToolButton::InstantPopup);
    lay->addWidget(check);
    lay->addWidget(button);
    lay->addWidget(more);
    int ownEnter = 0, pressed = 0;
    connect(own, &QLineEdit::returnPressed, [&] { ++ownEnter; });
    connect(button, &QPushButton::clicked, [&] { ++pressed; });
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(date->displayFormat(), QStringLiteral("yyyy-MM-dd")); // whatever the system's settings
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Return); // also out of a memo, with no new line
    QCOMPARE(QApplication::focusWidget(), c);
    QVERIFY(memo->toPlainText().isEmpty());
    QTest::keyClick(c, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), own);
    QTest::keyClick(own, Qt::Key_Return); // a control with its own Enter action keeps it
    QCOMPARE(ownEnter, 1);
    QCOMPARE(QApplication::focusWidget(), own);
    QVERIFY(form.isVisible()); // Enter never closed the form
    // A check box passes Enter on; a focused button is pressed by it and keeps the focus.
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Return);
    QVERIFY(!check->isChecked());
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(pressed, 1);
    QCOMPARE(QApplication::focusWidget(), button);
    // A button that only drops down its menu opens it.
    QTest::keyClick(button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), more);
    bool dropped = false;
    // The shown menu runs its own event loop, so this timer records whether the menu is visible
    // and closes it, letting keyClick return.
    QTimer::singleShot(0, moreMenu, [&] {
        dropped = moreMenu->isVisible();
        moreMenu->close();
    });
    QTest::keyClick(more, Qt::Key_Return);
    QVERIFY(dropped);

    // Without a window manager a window takes keys without ever becoming the active one.
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!QApplication::focusWidget());
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), c);
    QVERIFY(memo->toPlainText().isEmpty());
    QApplication::setActiveWindow(&form);

    // A form with a default button: Enter presses it.
    TfrmBase dlg;
    auto *l2 = new QVBoxLayout(&dlg);
    auto *e = new QLineEdit(&dlg);
    auto *ok = new QPushButton(QStringLiteral("确定"), &dlg);
    // Makes ok the default button; in this form Enter in the line edit presses it instead of
    // moving the focus.
    ok->setDefault(true);
    l2->addWidget(e);
    l2->addWidget(ok);
    pressed = 0;
    connect(ok, &QPushButton::clicked, [&] { ++pressed; });
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(pressed, 1);
}

void TestShell::chineseQtTextsAndMaskedPasswords()
{
    // The text boxes' context menu: every entry in Chinese.
    QVERIFY(LoadQtTranslations());
    QLineEdit box;
    std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    static const QRegularExpression chinese(QStringLiteral("\\p{Han}"));
    int entries = 0;
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) {
            ++entries;
            QVERIFY2(chinese.match(a->text()).hasMatch(), qPrintable(a->text()));
        }
    QVERIFY(entries >= 5);

    // A password prompt is masked with "*"; other prompts are not.
    QApplication::setStyle(NewAppStyle());
    WidgetPrompter prompter;
    for (const bool password : {true, false}) {
        QLineEdit::EchoMode mode = QLineEdit::NoEcho;
        QChar shown;
        // Runs inside inputText's modal loop: it reads the echo mode and the style's password
        // character from the dialog's line edit, then rejects, so inputText returns false.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            auto *e = dlg->findChild<QLineEdit *>();
            mode = e->echoMode();
            shown = QChar(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e));
            dlg->reject();
        });
        QString value;
        QVERIFY(!prompter.inputText(QStringLiteral("找回密码"), QStringLiteral("请输入新的登陆密码："), value, password));
        QCOMPARE(mode, password ? QLineEdit::Password : QLineEdit::Normal);
        // The asterisk is checked in both modes, so it comes from the style and not from the
        // password flag.
        QCOMPARE(shown, QLatin1Char('*'));
    }
}

void TestShell::singleInstance()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/MainApp.lock");
    QVERIFY(AcquireSingleInstance(path));
    QLockFile second(path);
    // A stale time of 0 turns off staleness by age, so only the first holder's lock keeps this one
    // out.
    second.setStaleLockTime(0);
    QVERIFY(!second.tryLock(0)); // a second start is refused
    ReleaseSingleInstance();
    QVERIFY(second.tryLock(0));
    second.unlock();

    // A lock left by a crashed process (its PID is gone) does not block the next start.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // Written in QLockFile's layout of process id, application name and host name, one per line.
    // The host is this machine, so QLockFile can test whether the recorded process is still
    // running.
    stale.write("999999\nlanhe\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    QVERIFY(AcquireSingleInstance(path));
    ReleaseSingleInstance();
}

void TestShell::startupChecks()
{
    TempHome home;
    {
        ScriptedPrompter p;
        // At 1024x768 there is no message and the result is false; one pixel less in either
        // dimension gives one Info prompt and returns true.
        QVERIFY(!CheckScreenSize(1024, 768));
        p.expect(Prompter::Info, QStringLiteral("您的显示器分辨率较小,为了软件显示效果更佳，建议使用高于该分辨率的显示器"));
        QVERIFY(CheckScreenSize(1023, 768));
        p.expect(Prompter::Info, QStringLiteral("您的显示器分辨率较小,为了软件显示效果更佳，建议使用高于该分辨率的显示器"));
        QVERIFY(CheckScreenSize(1024, 767));
        // done requires every expected prompt to have been seen.
        QVERIFY(p.done());
        QCOMPARE(p.seen().first().title, QStringLiteral("友情提示"));
    }

    QFile old(home.path() + QStringLiteral("MainAppOld.exe"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // Deletes the leftover old program file from the home directory.
    RemoveOldProgram();
    QVERIFY(!QFile::exists(old.fileName()));
    RemoveOldProgram(); // its absence is no error

    // Without a settings file ReadDBType returns 326.
    QCOMPARE(ReadDBType(), 326); // no settings file
    IniFile ini = SysIni();
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("DBType"), QStringLiteral("929"));
    QCOMPARE(ReadDBType(), 326); // the key in another section does not count
    ini.writeString(QStringLiteral("sysset"), QStringLiteral("dbtype"), QStringLiteral("912"));
    // Only the sysset section is read, so the value 912 written there is returned.
    QCOMPARE(ReadDBType(), 912);
}

void TestShell::waitWindow()
{
    TfrmProcess w;
    // Text that is only blanks falls back to DefaultText.
    w.beginWait(QStringLiteral("   "));
    QCOMPARE(w.text(), TfrmProcess::DefaultText);
    w.beginWait(QStringLiteral("正在载入账套，请稍后......"));
    QCOMPARE(w.text(), QStringLiteral("正在载入账套，请稍后......"));
    // The window has a fixed size and is shown as soon as beginWait is called.
    QCOMPARE(w.size(), QSize(513, 68));
    QVERIFY(w.isVisible());
}

void TestShell::waitWindowReused()
{
    ProcessIndicator ind;
    WaitIndicator *previous = WaitIndicator::install(&ind);
    // The number of top-level widgets before any wait; it is compared later to show that quick
    // work creates no window and named work creates only one.
    const qsizetype topLevels = QApplication::topLevelWidgets().size();
    // Quick work, as each page load is: nothing shown, nothing made, however often.
    for (int i = 0; i < 500; ++i) {
        // Nested unnamed scopes with a tick and a progress text, run 500 times, must neither show
        // nor create the window.
        WaitScope load;
        WaitScope inner;
        WaitScope::tick();
        load.progress(QStringLiteral("第 %1 页").arg(i));
    }
    QVERIFY(!ind.isWaiting());
    QVERIFY(!ind.window());
    QCOMPARE(QApplication::topLevelWidgets().size(), topLevels);

    // Work that names itself shows the one window at once; it hides when the outermost scope ends.
    for (int i = 0; i < 3; ++i) {
        {
            // A scope given text shows the window at once with that text.
            WaitScope named(QStringLiteral("正在导出数据......"));
            QVERIFY(ind.window() && ind.window()->isVisible());
            QCOMPARE(ind.window()->text(), QStringLiteral("正在导出数据......"));
            {
                // An unnamed inner scope must not hide the window when it ends.
                WaitScope quiet;
            }
            QVERIFY(ind.window()->isVisible());
        }
        // When the named scope ends, the window is hidden, reset to DefaultText and kept. Each of
        // the three rounds reuses it, so the count stays one above the start.
        QVERIFY(!ind.window()->isVisible());
        QCOMPARE(ind.window()->text(), TfrmProcess::DefaultText);
        QCOMPARE(QApplication::topLevelWidgets().size(), topLevels + 1);
    }
    WaitIndicator::install(previous);
}

// A wait the user may give up: Esc pressed anywhere or a click on "取消" gives it up, and the
// windows behind take no keys meanwhile; the next wait starts afresh.
void TestShell::waitGivenUp()
{
    ProcessIndicator ind;
    WaitIndicator *previous = WaitIndicator::install(&ind);
    QLineEdit behind;
    behind.show();
    behind.setFocus();
    // Outside any scope keepWaiting returns true and shows nothing.
    QVERIFY(WaitScope::keepWaiting(QStringLiteral("无等待窗口"))); // outside a scope: nothing to give up
    for (bool byKey : {true, false}) {
        WaitScope wait;
        // The first keepWaiting call inside a scope shows the window, with its cancel button and
        // the given text.
        QVERIFY(WaitScope::keepWaiting(QStringLiteral("正在等待（1秒）")));
        TfrmProcess *w = ind.window();
        QVERIFY(w && w->isVisible() && w->btnCancel->isVisible());
        QCOMPARE(w->text(), QStringLiteral("正在等待（1秒）"));
        // Typed while the program waited: reaches nobody.
        QCoreApplication::postEvent(&behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QVERIFY(WaitScope::keepWaiting(QStringLiteral("正在等待（2秒）")));
        QCOMPARE(behind.text(), QString());
        if (byKey) {
            // Esc is posted to the window behind, not to the wait window, and still gives up the
            // wait.
            QCoreApplication::postEvent(&behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else {
            // A press and a release at the button's centre make a click; both are posted and take
            // effect during the next keepWaiting call.
            const QPoint c = w->btnCancel->rect().center();
            for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(w->btnCancel, new QMouseEvent(t, c, w->btnCancel->mapToGlobal(c), Qt::LeftButton,
                                                                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                          Qt::NoModifier));
        }
        // Once the wait is given up, keepWaiting returns false, and the window stays shown until
        // the scope ends.
        QVERIFY(!WaitScope::keepWaiting(QStringLiteral("正在等待（3秒）")));
        QVERIFY(w->isVisible()); // the wait itself ends it
    }
    QVERIFY(!ind.window()->isVisible());
    QVERIFY(!ind.window()->btnCancel->isVisible());
    {
        WaitScope again;
        // A new scope after a give-up reports waiting again instead of staying given up.
        QVERIFY(WaitScope::keepWaiting(QStringLiteral("正在等待（1秒）")));
    }
    // Keys reach the windows again once no wait is running.
    QTest::keyClick(&behind, Qt::Key_B);
    // The typed letter now reaches the edit, so key blocking ended along with the scopes.
    QCOMPARE(behind.text(), QStringLiteral("b"));
    WaitIndicator::install(previous);
}

LANHE_TEST_CLASS(TestShell)

#include "tst_shell.moc"
