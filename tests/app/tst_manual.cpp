/*
 * Checks the HTML operating manual against the program. Every page must be reached from
 * index.html, every link and picture must resolve inside ManualDir(), and every menu and home-page
 * button caption must appear in some page's visible text. F1 from the main window, a modal bill,
 * the login or the start tip must open TfrmHelp at the expected page. init and cleanup give each
 * slot a fresh home, database and admin login, and delete the shared help window that
 * TfrmHelp::Current() returns.
 */
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "core/ProgramHome.h"
#include "app/UnitLogin.h"
#include "app/UnitMain.h"
#include "app/UnitService.h"
#include "app/UnitStartTip.h"
#include "app/UnitUI.h"
#include "bills/Unit_SXCH.h"
#include "db/UnitDm.h"
#include "forms/UnitHelp.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include "TestMain.h"

namespace {
// Returns an empty string when the file cannot be opened, so a missing page contains nothing.
QString readPage(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The text a reader sees: tags removed, entities read.
QString visibleText(QString html)
{
    // Tags are removed before entities are read, so an escaped "&lt;b&gt;" survives as literal
    // text; &amp; goes last, so "&amp;lt;" ends as "&lt;" and not "<".
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// "page.html#anchor" resolves: the page exists and names the anchor.
QString unresolved(const QString &dir, const QString &target)
{
    // "bill.html#x" splits into "bill.html" and "x"; without "#" the anchor is empty and only the
    // file is checked. An anchor counts only as a literal name="x" in the page. An empty result
    // means resolved.
    const QString file = target.section(QLatin1Char('#'), 0, 0), anchor = target.section(QLatin1Char('#'), 1);
    if (!QFileInfo::exists(dir + file))
        return target + QStringLiteral(": no such file");
    if (!anchor.isEmpty() && !readPage(dir + file).contains(QStringLiteral("name=\"%1\"").arg(anchor)))
        return target + QStringLiteral(": no such anchor");
    return {};
}

TfrmMain *newMain()
{
    // startProcess and endApplication become no-ops, so no entry can launch or end the program;
    // the caller owns the returned window.
    auto *main = new TfrmMain;
    main->startProcess = [](const QString &, const QStringList &) { return false; };
    main->endApplication = [] {};
    main->FormCreate();
    main->ShowHomePage();
    main->show();
    return main;
}

// Presses F1 where the keyboard is in the window of w.
void pressF1(QWidget *w)
{
    // Sends the key to the window's focus widget when there is one, where a real key press would
    // land, otherwise to w.
    QWidget *target = w->window()->focusWidget();
    QTest::keyClick(target ? target : w, Qt::Key_F1);
}

QString shownPage()
{
    // The fixed text stands in when no help window exists, so the comparison fails with a readable
    // value.
    return TfrmHelp::Current() ? TfrmHelp::Current()->CurrentPage() : QStringLiteral("(no help window)");
}
}

// The operating manual: its pages hold together, name every command of the menus, and open at
// the right subject from the keyboard.
class TestManual : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pagesLinksAndPictures();
    void everyMenuEntryNamed();
    void f1OpensTheSubject_data();
    void f1OpensTheSubject();
    void f1InADialog();
    void helpByKeyboard();
    void startTipOpensTheManual();
    void contactWindow();
    void missingManual();

private:
    // Made in init and released in cleanup, the database before the home.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestManual::init()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    G().CurUserCode = G().CurUserName = QStringLiteral("admin");
}

void TestManual::cleanup()
{
    // Deleting the shared help window keeps one slot's window from being found by Current() in the
    // next.
    delete TfrmHelp::Current();
    m_dm.reset();
    m_home.reset();
}

void TestManual::pagesLinksAndPictures()
{
    const QString dir = ManualDir();
    QVERIFY2(!dir.isEmpty(), "the manual is not found");
    const QStringList pages = QDir(dir).entryList({QStringLiteral("*.html")});
    QVERIFY(pages.size() >= 10);
    const QString index = readPage(dir + QStringLiteral("index.html"));
    const QRegularExpression ref(QStringLiteral("(href|src)=\"([^\"]*)\""));
    QStringList faults, pictures;
    for (const QString &page : pages) {
        const QString html = readPage(dir + page);
        // Each page but index.html must be linked from the index by exact href.
        if (page != QLatin1String("index.html") && !index.contains(QStringLiteral("href=\"%1\"").arg(page)))
            faults << page + QStringLiteral(": not in the contents");
        for (auto m = ref.globalMatch(html); m.hasNext();) {
            const auto hit = m.next();
            QString target = hit.captured(2);
            // Any colon marks a scheme such as http: or file:, so such links are reported and not
            // resolved.
            if (target.contains(QLatin1Char(':'))) {
                faults << page + QStringLiteral(": a link out of the manual: ") + target;
                continue;
            }
            // A bare "#a" points into the same page, so it becomes "page.html#a" before resolving.
            if (target.startsWith(QLatin1Char('#')))
                target.prepend(page);
            if (const QString why = unresolved(dir, target); !why.isEmpty())
                faults << page + QStringLiteral(": ") + why;
            // src targets are pictures: each is listed for the leftover check below and loaded to
            // prove it decodes.
            if (hit.captured(1) == QLatin1String("src")) {
                pictures << target;
                if (QImage(dir + target).isNull())
                    faults << page + QStringLiteral(": not a picture: ") + target;
            }
        }
    }
    // Every picture the shot tool made is shown somewhere; none is left over from a removed page.
    for (const QString &png : QDir(dir + QStringLiteral("images")).entryList({QStringLiteral("*.png")}))
        if (!pictures.contains(QStringLiteral("images/") + png))
            faults << QStringLiteral("images/") + png + QStringLiteral(": shown on no page");
    // Every form's F1 subject is there.
    for (const QString &subject : TfrmHelp::AllSubjects())
        if (const QString why = unresolved(dir, subject); !why.isEmpty())
            faults << QStringLiteral("F1: ") + why;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestManual::everyMenuEntryNamed()
{
    const QString dir = ManualDir();
    QString text;
    for (const QString &page : QDir(dir).entryList({QStringLiteral("*.html")}))
        text += visibleText(readPage(dir + page));
    std::unique_ptr<TfrmMain> main(newMain());
    QStringList captions;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            captions << a->text();
            if (a->menu())
                walk(a->menu());
        }
    };
    for (QAction *top : main->menuBar()->actions()) {
        captions << top->text();
        walk(top->menu());
    }
    for (QToolButton *b : main->frmUI->findChildren<QToolButton *>())
        captions << b->text();
    QVERIFY(captions.size() > 50);
    QStringList missing;
    // The ampersands of mnemonics are removed from a copy of the caption before the search.
    for (QString caption : std::as_const(captions))
        if (!text.contains(caption.remove(QLatin1Char('&'))))
            missing << caption;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("named in no page: ") + missing.join(QStringLiteral("、"))));
}

void TestManual::f1OpensTheSubject_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");
    // An empty entry leaves the home page in front.
    QTest::newRow("home") << QString() << "start.html#home";
    QTest::newRow("goods") << "mmSpInfo" << "baseinfo.html#goods";
    QTest::newRow("employees") << "mmEmp" << "baseinfo.html#employees";
    QTest::newRow("bill list") << "mmSXCH" << "billlist.html";
    QTest::newRow("receipts") << "mmSK" << "receipts.html#list";
    QTest::newRow("receivables") << "mmYs" << "reports.html#ys";
    QTest::newRow("daily per goods") << "N5" << "reports.html#period";
    QTest::newRow("operators") << "mmOperMan" << "operators.html";
}

void TestManual::f1OpensTheSubject()
{
    QFETCH(QString, entry);
    QFETCH(QString, page);
    std::unique_ptr<TfrmMain> main(newMain());
    if (!entry.isEmpty())
        main->entry(entry)->trigger();
    QWidget *front = main->pageStack->currentWidget();
    QVERIFY(front);
    pressF1(front);
    QCOMPARE(shownPage(), page);
    QVERIFY(TfrmHelp::Current()->isVisible());
    // F1 again on another page reuses the one window.
    TfrmHelp *help = TfrmHelp::Current();
    main->MainPage->setCurrentIndex(0);
    // Both calls put the home page in front of the stack before F1 is pressed.
    main->MainPageChange(0);
    pressF1(main->frmUI);
    QCOMPARE(TfrmHelp::Current(), help);
    QCOMPARE(shownPage(), QStringLiteral("start.html#home"));
}

void TestManual::f1InADialog()
{
    std::unique_ptr<TfrmMain> main(newMain());
    main->entry(QStringLiteral("mmSXCH"))->trigger();
    auto *list = qobject_cast<TfrmSXCH *>(main->pageStack->currentWidget());
    QVERIFY(list);
    // In the modal bill form, F1 opens the bill's subject in a window the form does not block.
    QString seen;
    bool usable = false;
    // Runs inside the bill's modal loop started by AddRecord. It presses F1, records the page and
    // whether the help window is a child of the bill, so that the bill does not block it, then
    // closes both with Escape.
    QTimer::singleShot(0, [&] {
        QWidget *bill = QApplication::activeModalWidget();
        if (!bill)
            return;
        pressF1(bill);
        seen = shownPage();
        TfrmHelp *help = TfrmHelp::Current();
        usable = help && help->isVisible() && help->parentWidget() == bill;
        if (help)
            QTest::keyClick(help->Browser, Qt::Key_Escape);
        QTest::keyClick(bill, Qt::Key_Escape);
    });
    list->AddRecord();
    QCOMPARE(seen, QStringLiteral("bill.html"));
    QVERIFY(usable);
    // The help window goes away after Escape, so Current() becomes null.
    QTRY_VERIFY(!TfrmHelp::Current());

    // The login is a dialog of its own kind; F1 there too.
    TfrmLogin login;
    login.show();
    pressF1(&login);
    QCOMPARE(shownPage(), QStringLiteral("start.html#login"));
}

void TestManual::helpByKeyboard()
{
    std::unique_ptr<TfrmMain> main(newMain());
    main->entry(QStringLiteral("mmHelp"))->trigger();
    TfrmHelp *help = TfrmHelp::Current();
    QVERIFY(help);
    QCOMPARE(help->CurrentPage(), QStringLiteral("index.html"));
    QVERIFY(help->Browser->hasFocus() || help->focusWidget() == help->Browser);
    // Tab reaches the first link of the contents, Enter follows it.
    QTest::keyClick(help->Browser, Qt::Key_Tab);
    QVERIFY(help->Browser->textCursor().hasSelection());
    QTest::keyClick(help->Browser, Qt::Key_Return);
    QCOMPARE(help->CurrentPage(), QStringLiteral("start.html"));
    QVERIFY(help->btnBack->isEnabled());
    QVERIFY(QTest::qWaitForWindowActive(help));
    // A button's Alt key clicks it a moment later.
    QTest::keyClick(help->Browser, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(help->CurrentPage(), QStringLiteral("index.html"));
    QTest::keyClick(help->Browser, Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(help->CurrentPage(), QStringLiteral("start.html"));
    QTest::keyClick(help->Browser, Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(help->CurrentPage(), QStringLiteral("index.html"));
    // A page's pictures come from the manual's folder.
    help->Open(QStringLiteral("bill.html"));
    // The relative images path must resolve inside the manual folder, and the bytes must decode as
    // an image.
    const QByteArray picture = help->Browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/bill.png"))).toByteArray();
    QVERIFY(!QImage::fromData(picture).isNull());
    QTest::keyClick(help->Browser, Qt::Key_Escape);
    QTRY_VERIFY(!TfrmHelp::Current());
}

void TestManual::startTipOpensTheManual()
{
    std::unique_ptr<TfrmMain> main(newMain());
    TfrmStartTip tip(main->entry(QStringLiteral("mmHelp")), main.get());
    bool usable = false;
    // tip.exec() blocks, so the checks run from a timer inside its loop. The tutorial button is
    // Panel1, and the help window must be a child of the tip to stay usable over it.
    QTimer::singleShot(0, [&] {
        auto *tutorial = tip.findChild<QPushButton *>(QStringLiteral("Panel1"));
        QVERIFY(tutorial && tutorial->isEnabled());
        tutorial->setFocus();
        QTest::keyClick(tutorial, Qt::Key_Return);
        TfrmHelp *help = TfrmHelp::Current();
        // Over the modal tip, the manual must not be blocked by it.
        usable = help && help->isVisible() && help->parentWidget() == &tip && help->CurrentPage() == QLatin1String("index.html");
        tip.reject();
    });
    tip.exec();
    QVERIFY(usable);
}

void TestManual::contactWindow()
{
    m_dm->vars.CompanyName = QStringLiteral("岚禾测试商行");
    m_dm->vars.CompanyPhone = QStringLiteral("0592-7654321");
    std::unique_ptr<TfrmMain> main(newMain());
    QString details;
    // Reads the details label of the modal TfrmService that N11 opens, then closes it with Escape.
    QTimer::singleShot(0, [&] {
        if (auto *service = qobject_cast<TfrmService *>(QApplication::activeModalWidget())) {
            details = service->findChild<QLabel *>(QStringLiteral("lbDetails"))->text();
            QTest::keyClick(service, Qt::Key_Escape);
        }
    });
    QVERIFY(main->entry(QStringLiteral("N11"))->isEnabled());
    main->entry(QStringLiteral("N11"))->trigger();
    QVERIFY2(details.contains(QStringLiteral("单位名称：岚禾测试商行")), qPrintable(details));
    QVERIFY2(details.contains(QStringLiteral("联系电话：0592-7654321")), qPrintable(details));
}

void TestManual::missingManual()
{
    QTemporaryDir empty;
    // LANHE_MANUAL points the manual lookup at an empty folder; it is unset right after ShowPage
    // so later slots find the real manual.
    qputenv("LANHE_MANUAL", QFile::encodeName(empty.path()));
    ScriptedPrompter p;
    p.expect(Prompter::Warn, QStringLiteral("找不到操作手册的文件，请重新安装本软件。"));
    // With no manual, ShowPage gives one warning and returns null.
    TfrmHelp *help = TfrmHelp::ShowPage(QStringLiteral("index.html"));
    qunsetenv("LANHE_MANUAL");
    QVERIFY(p.done());
    QVERIFY(!help);
}

LANHE_TEST_CLASS(TestManual)
#include "tst_manual.moc"
