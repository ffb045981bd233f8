/*
 * Drives the main window through Qt Test. Every slot first makes a fresh TempHome and test
 * database. It then logs in an operator by setting the globals CurUserCode and CurUserName, builds
 * a TfrmMain, and checks one behaviour against the menus, tab strip, page stack, status panels or
 * ZLFUNMODULE rights table. Modal dialogs are answered by zero-delay timers that must be queued
 * before the call that opens them. Operators other than admin get their own copy of ZLFUNMODULE in
 * ZLUSERMODULE with chosen rows switched off.
 */
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "app/AppStart.h"
#include "app/UnitClose.h"
#include "app/UnitMain.h"
#include "app/UnitStartTip.h"
#include "app/UnitUI.h"
#include "db/UnitDm.h"
#include "admin/UnitLockSys.h"
#include "admin/UnitModPWD.h"
#include "bills/Unit_SXCHBill.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// A non-administrator with a copy of the rights catalogue, everything allowed but the items named.
void addOperator(const QString &code, const QStringList &denied = {})
{
    // The user row takes the code as both its code and its name, with an empty password.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES (:c, :c, '', 1)"),
                    {{QStringLiteral("c"), code}});
    // Copies every catalogue row for this user with CANPOP forced to 1, so the operator starts
    // with every right and only the denied items below are taken away.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                                   "SELECT CAST(:c AS VARCHAR(50)), MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, 1 FROM ZLFUNMODULE"),
                    {{QStringLiteral("c"), code}});
    // For "mmModPas", section 1 is empty, so the first UPDATE is used and only the entry row of
    // that user is denied.
    for (const QString &item : denied) {
        // "mmOperMan/btnDel": a page's button under its menu entry.
        const QString entry = item.section(QLatin1Char('/'), 0, 0), button = item.section(QLatin1Char('/'), 1, 1);
        // A button is matched only under its own entry through UPKEY, so a control of the same
        // name under another entry keeps its right.
        const QString sql = button.isEmpty()
                                ? QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=0 WHERE USERCODE=:c AND MODULEENNAME=:e")
                                : QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=0 WHERE USERCODE=:c AND MODULEENNAME=:b AND UPKEY="
                                                 "(SELECT MAINKEY FROM ZLFUNMODULE WHERE MODULEENNAME=:e)");
        dm->fdCon->exec(sql, {{QStringLiteral("c"), code}, {QStringLiteral("e"), entry}, {QStringLiteral("b"), button}});
    }
    // The operator becomes the current user, so a TfrmMain built afterwards works as this operator
    // and not as admin.
    G().CurUserCode = code;
    G().CurUserName = code;
}

// Sets only the two globals and writes no rows, unlike addOperator.
void loginAdmin()
{
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
}

// Answers the next modal dialog of type T with an action on it.
template <class T>
void answerModal(std::function<void(T *)> act)
{
    // The timer fires once the event loop runs, which is inside the dialog's own loop when the
    // next call opens one. If the active modal widget is not a T, or there is none, the timer does
    // nothing and act never runs.
    QTimer::singleShot(0, [act] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget()))
            act(dlg);
    });
}

// A separator shows as "-", so a whole menu, separators included, compares as one string list.
QStringList entriesOf(QMenu *menu)
{
    QStringList names;
    for (QAction *a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}
}

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void menuAndCatalogue();
    void titleAndStatusBar();
    void workPages();
    void pageThatFailsToOpen();
    void rightsOfAnOperator();
    void reportTreeWidth();
    void exitDialog();
    void exitAndLockOfferToSaveABill();
    void restartReleasesLock();
    void startTipOnce();
};

// Checks the menu captions and the object names of each menu's entries. It then checks that
// ZLFUNMODULE agrees with the menu: each form row is top-level and carries its entry's caption,
// and the set of form names equals the set of menu entries, compared in lowercase.
void TestMainWindow::menuAndCatalogue()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    TfrmMain main;
    const QList<QAction *> tops = main.menuBar()->actions();
    QStringList captions;
    for (QAction *t : tops)
        captions << t->text();
    QCOMPARE(captions, QStringList({"系统管理", "业务管理", "对账分析", "系统帮助"}));
    const QList<QStringList> expected = {
        {"mmSysSet", "mmOperMan", "mmModWenTi", "mmModPas", "-", "mmBackup", "mmRest", "-", "mmSQL", "mmClean", "mmClose", "-",
         "N9", "mmLock", "mmOut"},
        {"mmSXCH", "mmSK", "-", "mmSpInfo", "mmCustom", "mmEmp", "-", "mmColor", "mmPinPai", "mmSpKG", "mmDW", "mmMoneyType",
         "mmShType", "mmCarNO"},
        {"mmSXCHDetail", "mmYs", "mmKhDzd", "mmYsAge", "-", "mmSpLR", "mmBillLR", "-", "mmDaySaleReport", "mmMonthSaleReport", "mmYearSaleReport", "-",
         "mmkhsum", "mmEmpSum"},
        {"mmHelp", "-", "N11", "-", "mmAbout"},
    };
    // Keyed by lowercased object name, because the catalogue names are lowercased before they are
    // looked up here.
    QHash<QString, QString> menuCaption;
    for (int i = 0; i < tops.size(); ++i) {
        // tops and expected are walked by the same index; the caption check above has already
        // fixed the count at four.
        QCOMPARE(entriesOf(tops[i]->menu()), expected[i]);
        for (QAction *a : tops[i]->menu()->actions())
            if (!a->isSeparator())
                menuCaption.insert(a->objectName().toLower(), a->text());
    }
    // The daily report entry carries a submenu of its own with two entries.
    QCOMPARE(entriesOf(main.entry(QStringLiteral("mmDaySaleReport"))->menu()), QStringList({"N3", "N5"}));

    // The rights catalogue: one item per entry, captions as in the menu, parents numbered first.
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM FROM ZLFUNMODULE"));
    QHash<qint64, QString> forms;
    QList<std::tuple<qint64, qint64, QString>> controls;
    while (q.next()) {
        // Parents are numbered first: each UPKEY must be below its row's MAINKEY, so a top-level
        // row with UPKEY 0 needs a MAINKEY of 1 or more. The module name is the failure message.
        QVERIFY2(q.value(1).toLongLong() < q.value(0).toLongLong(), qPrintable(q.value(2).toString()));
        // IFFORM 1 marks a menu entry; any other value is a control under a form.
        if (q.value(4).toInt() == 1) {
            QCOMPARE(q.value(1).toInt(), 0);
            const QString name = q.value(2).toString().toLower();
            QCOMPARE(q.value(3).toString(), menuCaption.value(name));
            forms.insert(q.value(0).toLongLong(), name);
        } else {
            controls.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()});
        }
    }
    // Both lists are sorted before the comparison, since QHash keys and values come in no fixed
    // order.
    QStringList inCatalogue = forms.values(), inMenu = menuCaption.keys();
    inCatalogue.sort();
    inMenu.sort();
    QCOMPARE(inCatalogue, inMenu);
    // A control's parent must be a form row, never another control or a missing key.
    for (const auto &[key, up, name] : controls)
        QVERIFY2(forms.contains(up), qPrintable(name));
    // The bill lists carry their commands.
    QStringList sxch;
    for (const auto &[key, up, name] : controls)
        if (forms.value(up) == QLatin1String("mmsxch"))
            sxch << name;
    // Exactly ten controls hang under the bill list entry mmsxch.
    QCOMPARE(sxch.size(), 10);
    QVERIFY(sxch.contains(QStringLiteral("btnSh")) && sxch.contains(QStringLiteral("btnNoSh")));
    QVERIFY(sxch.contains(QStringLiteral("OverCreditLimit")) && sxch.contains(QStringLiteral("mmBillLog")));
}

// FormCreate builds the title and panels from the globals and d->vars, so calling it again after
// clearing the company name rebuilds the title without the bracketed suffix.
void TestMainWindow::titleAndStatusBar()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    G().CurDBName = QStringLiteral("001");
    d->vars.CompanyName = QStringLiteral("岚禾商贸");
    TfrmMain main;
    main.FormCreate();
    // The version is matched by pattern, two dotted numbers here and four on panel 4, so no
    // release number is pinned.
    QVERIFY(QRegularExpression(QStringLiteral("^岚禾销售送货单软件 \\d+\\.\\d+ - 【岚禾商贸】$")).match(main.windowTitle()).hasMatch());
    d->vars.CompanyName.clear(); // no company: no empty brackets
    main.FormCreate();
    QVERIFY(QRegularExpression(QStringLiteral("^岚禾销售送货单软件 \\d+\\.\\d+$")).match(main.windowTitle()).hasMatch());
    // Panels are read by index: 0 carries CurDBName, 1 the operator as "[code]name", and 3 is
    // empty.
    QCOMPARE(main.panelText(0), QStringLiteral("当前帐套：001"));
    QCOMPARE(main.panelText(1), QStringLiteral("操作员：[admin]admin"));
    QCOMPARE(main.panelText(2), QStringLiteral("    点击这里联系咨询"));
    QCOMPARE(main.panelText(3), QString());
    QVERIFY(QRegularExpression(QStringLiteral("^程序版本号：\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(main.panelText(4)).hasMatch());
    QCOMPARE(main.panelText(5), QStringLiteral("单机版"));
}

// MainPage is the tab strip and pageStack holds the page widgets; the test checks that they stay
// in step and that the strip hides whenever only the home page is open.
void TestMainWindow::workPages()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    TfrmMain main;
    main.FormCreate();
    main.ShowHomePage();
    main.resize(1100, 700);
    main.show();
    QCOMPARE(main.MainPage->count(), 1);
    QCOMPARE(main.MainPage->tabText(0), QStringLiteral("软件首页"));
    QVERIFY(main.MainPage->isHidden()); // only the home page: no strip

    // One page per kind; opening it again brings it to the front.
    QAction *oper = main.entry(QStringLiteral("mmOperMan"));
    // The first trigger opens the page as tab 1. A second trigger finds it open, so the count
    // stays 2 and that same object comes to the front.
    oper->trigger();
    QCOMPARE(main.MainPage->count(), 2);
    // QPointer becomes null when the page is deleted, which is how the closing below is seen.
    QPointer<TfrmBase> page = main.pageAt(1);
    QCOMPARE(main.MainPage->tabText(1), QStringLiteral("操作员权限管理"));
    QVERIFY(!main.MainPage->isHidden());
    main.MainPage->setCurrentIndex(0);
    QCOMPARE(main.pageStack->currentWidget(), main.pageAt(0));
    oper->trigger();
    QCOMPARE(main.MainPage->count(), 2);
    QCOMPARE(main.pageAt(1), page.data());
    QCOMPARE(main.MainPage->currentIndex(), 1);
    QCOMPARE(main.pageStack->currentWidget(), page.data());

    // Double-clicking the home page's tab changes nothing; the page's tab closes the page.
    main.MainPage->setCurrentIndex(0);
    // Double-clicking tab 0 must not close the home page; the short wait lets any queued close run
    // before the count is read.
    QTest::mouseDClick(main.MainPage, Qt::LeftButton, {}, main.MainPage->tabRect(0).center());
    QTest::qWait(10);
    QCOMPARE(main.MainPage->count(), 2);
    main.MainPage->setCurrentIndex(1);
    QTest::mouseDClick(main.MainPage, Qt::LeftButton, {}, main.MainPage->tabRect(1).center());
    // The page is deleted later, so the check retries until the QPointer is null.
    QTRY_VERIFY(!page);
    QCOMPARE(main.MainPage->count(), 1);
    QVERIFY(main.MainPage->isHidden());

    // "关闭所有页面" keeps the home page.
    oper->trigger();
    QCOMPARE(main.MainPage->count(), 2);
    // mmClose removes every work page; frmUI survives and becomes the stack's current widget
    // again.
    main.entry(QStringLiteral("mmClose"))->trigger();
    QTRY_COMPARE(main.MainPage->count(), 1);
    QVERIFY(main.frmUI);
    QVERIFY(main.MainPage->isHidden());
    QCOMPARE(main.pageStack->currentWidget(), main.frmUI.data());
}

// The factory throws AppError. ShowMPIForm must turn it into one error prompt with the message
// prefixed, leave var null and add no tab.
void TestMainWindow::pageThatFailsToOpen()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    TfrmMain main;
    main.ShowHomePage();
    QPointer<TfrmBase> var;
    ScriptedPrompter p;
    p.expect(Prompter::Error, QStringLiteral("建立窗体：账套已损坏"));
    main.ShowMPIForm(var, []() -> TfrmBase * { throw AppError(QStringLiteral("账套已损坏")); });
    QVERIFY(p.done());
    QVERIFY(!var);
    QCOMPARE(main.MainPage->count(), 1);
}

void TestMainWindow::rightsOfAnOperator()
{
    TempHome home;
    auto d = OpenTestDm();
    addOperator(QStringLiteral("E01"), {QStringLiteral("mmModPas"), QStringLiteral("mmOperMan/btnDel")});
    // The internet kind has no backup of its own: an entry that is not there for the run.
    G().DBType = DbInternet;
    TfrmMain main;
    main.FormCreate();
    main.ShowHomePage();
    // Restored right after construction; the entry states checked below were fixed while
    // DbInternet was set.
    G().DBType = DbLocal;
    main.show();
    // Denied comes from the operator's rights, and Unavailable from an entry that is absent for
    // this run. Unavailable holds for mmBackup even though E01 was never denied it.
    QCOMPARE(main.entryState(QStringLiteral("mmModPas")), TfrmMain::Denied);
    QCOMPARE(main.entryState(QStringLiteral("mmOperMan")), TfrmMain::Allowed);
    // An entry that is not there stays off even when the operator may use it.
    QCOMPARE(main.entryState(QStringLiteral("mmBackup")), TfrmMain::Unavailable);
    QVERIFY(!main.entry(QStringLiteral("mmBackup"))->isEnabled());

    // The home page's buttons follow the same states: btnBackup is off, while btnPwd stays enabled
    // even though its right is denied, and clicking it gives NoRightText.
    auto *ui = qobject_cast<TfrmUI *>(main.frmUI.data());
    QVERIFY(ui);
    QVERIFY(!ui->button(QStringLiteral("btnBackup"))->isEnabled());
    QVERIFY(ui->button(QStringLiteral("btnPwd"))->isEnabled());
    // The mouse over a button: an enabled one lights up and is as before when the mouse leaves;
    // a disabled one never changes.
    for (const auto &[page, name] : {std::pair{1, "btnPwd"}, std::pair{1, "btnBackup"}}) {
        ui->navPage->setCurrentIndex(page);
        QWidget *b = ui->button(QLatin1String(name));
        const QImage before = b->grab().toImage();
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(b, &enter);
        const QImage over = b->grab().toImage();
        QApplication::sendEvent(b, &leave);
        QCOMPARE(over != before, b->isEnabled());
        QVERIFY2(b->grab().toImage() == before, name);
    }
    ui->navPage->setCurrentIndex(0);
    ScriptedPrompter p;
    p.expect(Prompter::Error, TfrmMain::NoRightText);
    ui->button(QStringLiteral("btnPwd"))->click();
    QVERIFY(p.done());

    // Allowed: the button goes through the menu entry; the page disables the buttons denied.
    ui->button(QStringLiteral("btnOper"))->click();
    // btnOper goes through mmOperMan, so the same page as the menu opens as tab 1 and applies the
    // denied btnDel right.
    QCOMPARE(main.MainPage->count(), 2);
    TfrmBase *users = main.pageAt(1);
    QVERIFY(!users->findChild<QToolButton *>(QStringLiteral("btnDel"))->isEnabled());
    QVERIFY(users->findChild<QToolButton *>(QStringLiteral("btnAdd"))->isEnabled());
    QVERIFY(users->findChild<QToolButton *>(QStringLiteral("btnRefresh"))->isEnabled());
}

// The bill tree tvSXCH shows at 1280 wide and hides once the home page falls under 1200. QTRY
// waits for the layout to follow each resize.
void TestMainWindow::reportTreeWidth()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    TfrmMain main;
    main.ShowHomePage();
    auto *ui = qobject_cast<TfrmUI *>(main.frmUI.data());
    main.resize(1280, 720);
    main.show();
    QTRY_VERIFY(ui->width() >= 1200);
    QVERIFY(ui->tvSXCH->isVisible());
    QCOMPARE(ui->tvSXCH->topLevelItemCount(), 10);
    QCOMPARE(ui->UIPage->y(), 50);
    // Every group's first row of buttons stands at the same height.
    for (int page = 0; page < 3; ++page) {
        ui->navPage->setCurrentIndex(page);
        // The first buttons of nav pages 0, 1 and 2 are btnShd, btnSet and btnAbout; each must
        // stand 50 pixels from the home page's top, the same y as UIPage.
        const QString first = QStringList{QStringLiteral("btnShd"), QStringLiteral("btnSet"), QStringLiteral("btnAbout")}[page];
        QCOMPARE(ui->button(first)->mapTo(ui, QPoint(0, 0)).y(), 50);
    }
    ui->navPage->setCurrentIndex(0);
    main.resize(1150, 720);
    QTRY_VERIFY(ui->width() < 1200);
    QVERIFY(!ui->tvSXCH->isVisible());
    // The home page refuses to close.
    QVERIFY(!ui->close());
}

// Closing the window goes through TfrmClose. SpeedButton1 keeps the window and its pages,
// SpeedButton2 quits, and SpeedButton3 is checked only for being enabled under the local kind.
void TestMainWindow::exitDialog()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    TfrmMain main;
    main.FormCreate();
    main.ShowHomePage();
    main.show();
    main.entry(QStringLiteral("mmOperMan"))->trigger();
    QPointer<TfrmBase> users = main.pageAt(1);

    bool backupOffered = false;
    answerModal<TfrmClose>([&backupOffered](TfrmClose *dlg) {
        backupOffered = dlg->SpeedButton3->isEnabled();
        dlg->SpeedButton1->click(); // "X"
    });
    // close() returns false because the dialog's answer refused the close.
    QVERIFY(!main.close());
    QVERIFY(backupOffered); // the local kind backs up on the way out
    QVERIFY(main.isVisible());
    QVERIFY(users);

    answerModal<TfrmClose>([](TfrmClose *dlg) { dlg->SpeedButton2->click(); }); // "直接退出"
    // mmOut takes the same route as close(); this time the window hides and its work pages are
    // deleted later.
    main.entry(QStringLiteral("mmOut"))->trigger();
    QVERIFY(!main.isVisible());
    QTRY_VERIFY(!users); // the work pages were closed
}

// Leaving the program or locking it while a delivery bill holds unsaved lines asks to save it
// first: 取消 stops the exit and the lock, 保存 stores the bill before the lock, 不保存 lets the exit
// go on to the exit dialog.
void TestMainWindow::exitAndLockOfferToSaveABill()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    // One customer, one employee and one goods item, so the bill can fill a line from the code
    // 690001.
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE) VALUES ('K1', '客户甲', TRUE)"));
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE) VALUES ('E1', '张伟', TRUE)"));
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN, SPOUTPRICE, SPINPRICE, SPSTATE) "
                                  "VALUES ('G1', '扳手', '690001', 10, 1, TRUE)"));
    const QString ask = QStringLiteral("单据已修改，是否保存？");
    TfrmMain main;
    main.FormCreate();
    main.ShowHomePage();
    main.show();
    int ended = 0;
    // endApplication replaces the real exit so calls can be counted; it must stay 0, since no
    // answer in this test ends the program.
    main.endApplication = [&ended] { ++ended; };
    ScriptedPrompter p;
    int exitDialogs = 0, locks = 0;
    TfrmSXCHBill f(&main);
    // The block runs while f is modal, after AddRecord below opens it, so every step inside
    // happens with the unsaved bill on screen.
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        f.edtCustom->setText(QStringLiteral("K1)客户甲"));
        f.edtEmp->setText(QStringLiteral("张伟"));
        f.edtSN->setFocus();
        QTest::keyClicks(f.edtSN, QStringLiteral("690001"));
        // Return after the code adds G1 as row 0, which makes the bill modified and brings up the
        // save question on exit or lock.
        QTest::keyClick(f.edtSN, Qt::Key_Return);
        QCOMPARE(f.Cell(0, ColName), QStringLiteral("扳手"));
        // Each watcher queues one answer, so it is queued again before every action that might
        // open its dialog. When no such dialog opens, the timer finds the bill as the active modal
        // and does nothing.
        const auto watchExit = [&] { answerModal<TfrmClose>([&](TfrmClose *dlg) { ++exitDialogs; dlg->SpeedButton1->click(); }); };
        const auto watchLock = [&] {
            answerModal<TfrmLockSys>([&](TfrmLockSys *dlg) {
                ++locks;
                dlg->edtPWD->setFocus();
                QTest::keyClick(dlg->edtPWD, Qt::Key_Return); // admin's empty password
            });
        };

        p.expectChoice(ask, 2); // 取消
        watchExit();
        main.entry(QStringLiteral("mmOut"))->trigger();
        QVERIFY(p.done());
        QCOMPARE(exitDialogs, 0);
        QVERIFY(main.isVisible());

        // Escape counts like 取消: no lock and no BUSBILL row.
        p.expectChoice(ask, -1); // Escape on the question
        watchLock();
        main.entry(QStringLiteral("mmLock"))->trigger();
        QVERIFY(p.done());
        QCOMPARE(locks, 0);
        QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")).toInt(), 0);

        p.expectChoice(ask, 1); // 不保存: on to the exit dialog, whose "X" stays
        watchExit();
        main.close();
        QVERIFY(p.done());
        QCOMPARE(exitDialogs, 1);
        QVERIFY(f.isVisible());

        // Saving raises a second prompt, answered false, before the lock dialog opens and takes
        // admin's empty password.
        p.expectChoice(ask, 0); // 保存, then the lock
        p.expect(Prompter::Ask, QStringLiteral("单据保存成功，审核后单据正式生效，是否审核？"), false);
        watchLock();
        main.entry(QStringLiteral("mmLock"))->trigger();
        QVERIFY(p.done());
        QCOMPARE(locks, 1);
        // Exactly one BUSBILL row, since the earlier Escape stored nothing.
        QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")).toInt(), 1);
        QVERIFY(f.isVisible()); // the saved bill stays open; closing it asks nothing
    });
    // AddRecord opens the bill and the block above runs inside it; p.done() afterwards shows no
    // expected prompt was left unused.
    f.AddRecord();
    QVERIFY(p.done());
    QCOMPARE(ended, 0);
}

// N9 restarts the program. The single-instance lock must already be free when the new process
// would start, the program must end, and the database connection must be closed.
void TestMainWindow::restartReleasesLock()
{
    TempHome home;
    QTemporaryDir dir;
    const QString lockPath = dir.path() + QStringLiteral("/MainApp.lock");
    QVERIFY(AcquireSingleInstance(lockPath));
    auto d = OpenTestDm();
    loginAdmin();
    TfrmMain main;
    main.FormCreate();
    main.show();

    // Acts as a second instance: stale time 0 turns off stale detection, so a lock still held is
    // never taken over. A probe that succeeds unlocks at once.
    auto secondStart = [&lockPath] {
        QLockFile probe(lockPath);
        probe.setStaleLockTime(0);
        const bool ok = probe.tryLock(0);
        if (ok)
            probe.unlock();
        return ok;
    };
    QVERIFY(!secondStart()); // the running program holds the lock
    bool started = false, lockFree = false, ended = false;
    main.endApplication = [&ended] { ended = true; };
    QString program;
    // startProcess replaces the real launch, recording the program and probing the lock at the
    // moment the new instance would start.
    main.startProcess = [&](const QString &prog, const QStringList &) {
        started = true;
        program = prog;
        lockFree = secondStart();
        return true;
    };
    // "X" in the exit dialog: the restart still goes ahead.
    answerModal<TfrmClose>([](TfrmClose *dlg) { dlg->SpeedButton1->click(); });
    main.entry(QStringLiteral("N9"))->trigger();
    QVERIFY(started);
    QVERIFY(lockFree);
    QVERIFY(ended);
    // The restart relaunches this very executable.
    QCOMPARE(program, QCoreApplication::applicationFilePath());
    QVERIFY(!dm->fdCon->isOpen());
}

// HelpTip set to 1 in both d->vars and the ini makes FormPaint show TfrmStartTip. Ticking
// CheckBox1 writes 0 to the ini, and a second paint in the same run shows nothing.
void TestMainWindow::startTipOnce()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAdmin();
    d->vars.HelpTip = 1;
    SysIni().writeInteger(QStringLiteral("SysSet"), QStringLiteral("HelpTip"), 1);
    TfrmMain main;
    int shown = 0;
    auto tick = [&shown] {
        // The answer is queued before each FormPaint. The second one finds no tip and does
        // nothing; qWait lets it run before the count is read.
        answerModal<TfrmStartTip>([&shown](TfrmStartTip *tip) {
            ++shown;
            tip->CheckBox1->setChecked(true);
            tip->accept();
        });
    };
    tick();
    main.FormPaint();
    QCOMPARE(shown, 1);
    // Read with a default of 1, so 0 proves the value was written.
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("HelpTip"), 1), 0);
    tick();
    main.FormPaint(); // once per run
    QTest::qWait(10);
    QCOMPARE(shown, 1);
}

#include "tst_main.moc"
LANHE_TEST_CLASS(TestMainWindow)
