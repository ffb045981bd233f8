/*
 * Checks that, at two small laptop screen sizes, no window the program opens from its menu is
 * larger than the screen's available area. For each size, the data-driven test writes a screen
 * layout for Qt's offscreen platform and starts this same executable again with LANHE_SCREEN_CHILD
 * set. In that child process only windowsOfOneScreen does any work, and the parent judges the
 * child by its exit code and its QtTest PASS line. In the child, the main window is maximized and
 * every allowed leaf menu entry is triggered in order. A 100 ms timer inspects and rejects each
 * modal dialog that comes up, labelling faults with the entry that opened it, and all faults are
 * reported together at the end.
 */
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "app/AppStart.h"
#include "app/UnitMain.h"
#include "bills/Unit_SXCH.h"
#include "bills/Unit_SXCHBill.h"
#include "bills/BillGrid.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "TestMain.h"

namespace {
// Answers every prompt with no, cancel or nothing, so that any entry can be opened and left.
class DecliningPrompter : public Prompter
{
public:
    // Installs itself as the current prompter and keeps the one it replaced, so the destructor can
    // put that one back.
    DecliningPrompter() : m_previous(Prompter::install(this)) {}
    ~DecliningPrompter() override { Prompter::install(m_previous); }
    // Returning false makes any yes/no question count as no, so confirmation steps are declined.
    bool message(Kind, const QString &, const QString &) override { return false; }
    bool inputText(const QString &, const QString &, QString &, bool) override { return false; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(const QString &, const QString &) override { return {}; }
    // Returns -1, which is not a valid index, so no option is picked.
    int choose(const QString &, const QString &, const QStringList &) override { return -1; }

private:
    Prompter *m_previous;
};

// Builds the one-line fault text from the class name, the window title, and the frame size and
// position, for example TfrmX "Title" 1400x800 at 0,0.
QString describe(const QWidget *w)
{
    const QRect g = w->frameGeometry();
    return QStringLiteral("%1 \"%2\" %3x%4 at %5,%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle())
        .arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

// Every visible window of the program must lie within the screen's available area.
void checkWindows(const QString &step, QStringList &faults)
{
    // Every window is compared with the primary screen only.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Hidden windows, popups and tool tips are not judged.
        if (!w->isVisible() || type == Qt::Popup || type == Qt::ToolTip)
            continue;
        // contains requires the whole frame to lie inside the area; a frame 1367 wide at 0,0 fails
        // against a 1366x768 area.
        if (!area.contains(w->frameGeometry()))
            faults << step + QStringLiteral(": ") + describe(w);
    }
}
}

// At the laptop screens the program must work on, nothing it opens is larger than the screen:
// the main window with every page of the menu, every dialog of the menu, the delivery bill.
// Each size runs in a process of its own (the offscreen screen's size is fixed at the start).
class TestScreens : public QObject
{
    Q_OBJECT
private slots:
    void everyWindowWithinTheScreen_data();
    void everyWindowWithinTheScreen();
    void windowsOfOneScreen();
};

void TestScreens::everyWindowWithinTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

void TestScreens::everyWindowWithinTheScreen()
{
    // In the child process this data-driven test would start yet more children, so it is skipped
    // there.
    if (qEnvironmentVariableIsSet("LANHE_SCREEN_CHILD"))
        QSKIP("runs in the parent process");
    QFETCH(QSize, screen);
    QTemporaryDir tmp;
    QFile config(tmp.filePath(QStringLiteral("screens.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Writes a single-screen layout; the 1280x720 row, for example, gives width 1280 and height
    // 720 at 96 DPI, placed at 0,0.
    config.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,"height":%2,"logicalDpi":96}]})")
                     .arg(screen.width()).arg(screen.height()).toUtf8());
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The configfile option is read when the platform starts, which is why each size needs its own
    // process.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    env.insert(QStringLiteral("LANHE_SCREEN_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANHE_TEST_ONLY"), QStringLiteral("TestScreens"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns the same test binary; the argument is a QtTest function name, so the child runs only
    // windowsOfOneScreen.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("windowsOfOneScreen")});
    QVERIFY(child.waitForStarted());
    // Allows up to 600000 ms, ten minutes, because the child opens every menu entry.
    const bool ended = child.waitForFinished(600000);
    QStringList lines = QString::fromUtf8(child.readAll()).split(QLatin1Char('\n'));
    // Lines that mention propagateSizeHints are dropped before the output is used as the failure
    // message.
    lines.removeIf([](const QString &l) { return l.contains(QLatin1String("propagateSizeHints")); });
    const QString out = lines.join(QLatin1Char('\n'));
    QVERIFY2(ended, qPrintable(out));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
    // A child that exits 0 after skipping the function prints no PASS line, so this check still
    // fails in that case.
    QVERIFY2(out.contains(QStringLiteral("PASS   : TestScreens::windowsOfOneScreen()")), qPrintable(out));
}

void TestScreens::windowsOfOneScreen()
{
    // Without the configured offscreen screen this check would measure the wrong screen, so a
    // normal run skips it.
    if (!qEnvironmentVariableIsSet("LANHE_SCREEN_CHILD"))
        QSKIP("runs in a process of its own screen size");
    ApplyApplicationSettings();
    TempHome home;
    auto d = OpenTestDm();
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
    // Created after the database and home, so it is destroyed before them and restores the
    // previous prompter first.
    DecliningPrompter prompter;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    TfrmMain main;
    // Starting processes and ending the application are replaced by no-ops, so entries that would
    // launch a program or quit leave the test running.
    main.startProcess = [](const QString &, const QStringList &) { return false; };
    main.endApplication = [] {};
    main.FormCreate();
    main.ShowHomePage();
    // Placed on the available area as well as maximized.
    main.setGeometry(area);
    main.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QStringList faults;
    QString step;
    // Modal dialogs: looked at once shown, then closed.
    QTimer watcher;
    watcher.setInterval(100);
    // A modal dialog blocks inside trigger or AddRecord in its own event loop, so the check has to
    // come from this timer. It checks all windows under the current step label, then rejects the
    // dialog so the blocking call returns.
    connect(&watcher, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        checkWindows(step, faults);
        // The sideways-scroll rule for the bill's grid applies only from 1366 wide; at 1280x720
        // the bill only has to fit the screen.
        if (auto *bill = qobject_cast<TfrmSXCHBill *>(dlg); bill && area.width() >= 1366) {
            // Every line column in sight without scrolling sideways.
            if (bill->strGrid->horizontalScrollBar()->maximum() > 0)
                faults << step + QStringLiteral(": the lines scroll sideways in ") + describe(bill);
        }
        dlg->done(QDialog::Rejected);
    });
    watcher.start();

    QList<QAction *> entries;
    // Recursively collects the leaf actions, descending into submenus and dropping separators.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (!a->isSeparator())
                entries << a;
        }
    };
    for (QAction *top : main.menuBar()->actions())
        walk(top->menu());
    int opened = 0;
    for (QAction *a : std::as_const(entries)) {
        const QString name = a->objectName();
        // The exit and the restart end the program; the rest is opened.
        if (name == QLatin1String("mmOut") || name == QLatin1String("N9")
            || main.entryState(name) != TfrmMain::Allowed)
            continue;
        step = a->text();
        a->trigger();
        // The 150 ms pause lets the page be built and laid out before it is measured; any dialog
        // the entry opened has already been rejected by the timer.
        QTest::qWait(150);
        checkWindows(step, faults);
        ++opened;
        if (QWidget *page = main.pageStack->currentWidget()) {
            // minimumSizeHint is the smallest size the page's layout allows; for example, a page
            // needing 1300 wide in a stack 1266 wide is reported.
            const QSize need = page->minimumSizeHint(), room = main.pageStack->size();
            if (need.width() > room.width() || need.height() > room.height())
                faults << QStringLiteral("%1: the page needs %2x%3, the window has %4x%5")
                              .arg(step).arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
        }
        // Once the mmSXCH list page is showing, AddRecord opens the bill dialog; the step is
        // relabelled so the timer's faults name the new bill.
        if (name == QLatin1String("mmSXCH")) {
            step = QStringLiteral("新建送货单");
            auto *list = qobject_cast<TfrmSXCH *>(main.pageStack->currentWidget());
            QVERIFY(list);
            list->AddRecord();
        }
    }
    watcher.stop();
    // Requiring at least 30 opened entries means a menu that is disabled or empty cannot pass
    // unnoticed.
    QVERIFY2(opened >= 30, qPrintable(QString::number(opened)));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    main.mmCloseClick();
}

LANHE_TEST_CLASS(TestScreens)
#include "tst_screens.moc"
