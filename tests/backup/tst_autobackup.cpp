#include "BackupTestSupport.h"
#include "TestSupport.h"
#include "admin/AutoBackupCommands.h"
#include "admin/UnitSysSet.h"
#include "app/UnitClose.h"
#include "app/UnitMain.h"
#include "app/UnitUI.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/IniFile.h"
#include "db/AutoBackup.h"
#include "db/UnitDm.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>
#include <QAction>
#include "TestMain.h"

namespace {
const QDateTime Day(QDate(2026, 3, 9), QTime(9, 0, 0));

// A fixture's data module with automatic backups into a folder of its own.
struct Fixture
{
    Fixture() : d(OpenTestDm())
    {
        G().CurUserCode = G().CurUserName = QStringLiteral("admin");
        folder = home.path() + QStringLiteral("auto");
        QDir().mkpath(folder);
        d->vars.AutoDir = folder;
        d->vars.AutoBakKeep = 2;
    }
    ~Fixture() { AutoBackup::AfterWrite = nullptr; }
    QStringList files() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    AutoBackup::Settings settings() const
    {
        AutoBackup::Settings s;
        s.folder = folder;
        s.keep = 2;
        return s;
    }
    TempHome home;
    std::unique_ptr<Tdm> d;
    QString folder;
};

QString name(const QDateTime &at) { return AutoBackup::FileName(QStringLiteral("001"), at); }

// Leftovers of a verification beside the account set.
QStringList partFiles() { return QDir(DataDir()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden); }

int goodsCount() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).toInt(); }
}

class TestAutoBackup : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheNewestVerified();
    void damagedBackupDeletesNothing_data();
    void damagedBackupDeletesNothing();
    void firstStartOfTheDay();
    void leftoversRemoved();
    void exitDialogMakesIt();
    void homePageLine();
    void settingsForm();
};

// Three backups with two to keep: the newest two stay, each a set the engine reads; files that
// are not this set's verified backups are never touched.
void TestAutoBackup::keepsTheNewestVerified()
{
    Fixture f;
    const QStringList others{QStringLiteral("自动备份_002_2026-03-01_090000.fbz"), QStringLiteral("自动备份_001_2026-03-01.fbz"),
                             QStringLiteral("自动备份_001_2_2026-03-01_090000.fbz"), QStringLiteral("2026-03-01 09_00_00.fbz"),
                             QStringLiteral("自动备份_001_2026-03-01_090000.fbz.txt")};
    for (const QString &o : others) {
        QFile file(QDir(f.folder).filePath(o));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    GrowAccountSet(1);
    const int goods = goodsCount();
    const QList<QDateTime> times{Day, Day.addSecs(3600), Day.addDays(1)};
    QStringList removed;
    for (const QDateTime &at : times) {
        const AutoBackup::Result r = AutoBackup::Run(*f.d, f.settings(), at);
        QCOMPARE(r.file, QDir(f.folder).filePath(name(at)));
        removed += r.removed;
        QVERIFY(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")).isValid()); // open again
    }
    QCOMPARE(removed, QStringList{QDir(f.folder).filePath(name(times[0]))});
    QStringList expected = others;
    expected << name(times[1]) << name(times[2]);
    expected.sort();
    QCOMPARE(f.files(), expected);
    QCOMPARE(AutoBackup::Verified(f.folder, QStringLiteral("001")),
             (QStringList{QDir(f.folder).filePath(name(times[1])), QDir(f.folder).filePath(name(times[2]))}));
    QCOMPARE(AutoBackup::LastVerified(f.folder, QStringLiteral("001")), times[2]);
    QVERIFY(partFiles().isEmpty());

    // What is kept is the set: unpacked, the engine reads the goods of the moment.
    QTemporaryFile db(f.home.path() + QStringLiteral("XXXXXX.FDB"));
    QVERIFY(db.open());
    AccountBackup::ReadFbz(QDir(f.folder).filePath(name(times[2])), db);
    db.close();
    AccountBackup::CheckAccountSet(db.fileName());

    // A clock set back: the new backup is the oldest by its name, and still the one that stays.
    const QDateTime earlier = Day.addDays(-5);
    const AutoBackup::Result r = AutoBackup::Run(*f.d, f.settings(), earlier);
    QCOMPARE(r.removed, QStringList{QDir(f.folder).filePath(name(times[1]))});
    QVERIFY(QFileInfo::exists(r.file));
    QVERIFY(QFileInfo::exists(QDir(f.folder).filePath(name(times[2]))));
    QCOMPARE(goodsCount(), goods);
}

void TestAutoBackup::damagedBackupDeletesNothing_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("cut in half") << 0;
    QTest::newRow("bytes changed in the middle") << 1;
    QTest::newRow("a whole stream of no account set") << 2;
    QTest::newRow("gone before the check") << 3;
}

// A backup that fails its verification is thrown away; the older ones all stay and the user is
// told why.
void TestAutoBackup::damagedBackupDeletesNothing()
{
    QFETCH(int, damage);
    Fixture f;
    AutoBackup::Run(*f.d, f.settings(), Day);
    AutoBackup::Run(*f.d, f.settings(), Day.addSecs(60));
    const QStringList before = f.files();
    QCOMPARE(before.size(), 2);
    AutoBackup::AfterWrite = [damage, &f](const QString &written) {
        QFile file(written);
        switch (damage) {
        case 0: QVERIFY(file.resize(file.size() / 2)); break;
        case 1: {
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(file.size() / 2);
            file.write(QByteArray(64, '\x5a'));
            break;
        }
        case 2: {
            QTemporaryFile plain(f.home.path() + QStringLiteral("XXXXXX.txt"));
            QVERIFY(plain.open());
            plain.write(QByteArray(300000, 'p'));
            plain.close();
            QFile::remove(written);
            AccountBackup::WriteFbz(plain.fileName(), written);
            break;
        }
        case 3: QVERIFY(file.remove()); break;
        }
    };
    ScriptedPrompter p;
    p.expectStart(Prompter::Warn, AutoBackup::VerifyFailed);
    f.d->vars.AutoBakExit = 1;
    QVERIFY(!AutoBackupCommands::AtExit({}));
    QVERIFY(p.done());
    QCOMPARE(f.files(), before);
    QVERIFY(partFiles().isEmpty());
    QCOMPARE(AutoBackup::LastVerified(f.folder, QStringLiteral("001")), Day.addSecs(60));
    QVERIFY(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")).isValid()); // the set is open again
}

// Two starts on one day make one backup; the next day's first start makes the next; switched
// off, or for a server kind, none.
void TestAutoBackup::firstStartOfTheDay()
{
    Fixture f;
    ScriptedPrompter p;
    QVERIFY(!AutoBackupCommands::AtStart(Day)); // off
    f.d->vars.AutoBakStart = 1;
    QVERIFY(AutoBackupCommands::AtStart(Day));
    QVERIFY(!AutoBackupCommands::AtStart(Day.addSecs(5 * 3600)));
    QCOMPARE(f.files(), QStringList{name(Day)});
    const QDateTime next(Day.date().addDays(1), QTime(0, 0, 1));
    QVERIFY(AutoBackupCommands::AtStart(next));
    QCOMPARE(f.files(), (QStringList{name(Day), name(next)}));
    // A backup late in the evening counts for its own day only.
    AutoBackup::Run(*f.d, f.settings(), QDateTime(next.date(), QTime(23, 59, 59)));
    const QDateTime third(next.date().addDays(1), QTime(7, 0));
    G().DBType = DbNetwork;
    QVERIFY(!AutoBackupCommands::AtStart(third));
    G().DBType = DbLocal;
    QVERIFY(AutoBackupCommands::AtStart(third));
    QVERIFY(p.done());
    QCOMPARE(p.seen().size(), 0);

    // The program's own backup folder, not made yet: made.
    f.d->vars.AutoDir = AccountBackup::BackupDir();
    QVERIFY(!QFileInfo::exists(AccountBackup::BackupDir()));
    QVERIFY(AutoBackupCommands::AtStart(third.addDays(1)));
    QCOMPARE(AutoBackup::Verified(AccountBackup::BackupDir(), QStringLiteral("001")).size(), 1);

    // A folder of the user's that is gone: the user is told, the program goes on.
    f.d->vars.AutoDir = f.home.path() + QStringLiteral("gone");
    p.expectStart(Prompter::Warn, AutoBackup::Failed + QStringLiteral("备份目录“"));
    QVERIFY(!AutoBackupCommands::AtStart(third.addDays(2)));
    QVERIFY(p.done());
}

// What killed backups left (a provisional backup of any set, a half-unpacked copy of this set)
// goes at start, even with no backup due, and before each automatic backup; files of other
// names stay.
void TestAutoBackup::leftoversRemoved()
{
    Fixture f;
    const QString setFile = QFileInfo(AccountBackup::CurrentFile()).fileName();
    const QStringList ours{QStringLiteral("自动备份_001_2026-03-01_090000.fbz.unverified"),
                           QStringLiteral("自动备份_别的账套_2026-03-02_235959.fbz.unverified")};
    const QStringList others{QStringLiteral("自动备份_001_2026-03-01_090000.fbz"), QStringLiteral("我的.fbz.unverified"),
                             QStringLiteral("自动备份_001_2026-03-01_090000.fbz.unverified.txt"),
                             QStringLiteral("自动备份_001_2026-03-01.fbz.unverified"), QStringLiteral(".自动备份_001.part")};
    const QString ourPart = QStringLiteral(".%1.Ab12Cd.part").arg(setFile);
    const QStringList otherParts{QStringLiteral(".%1.part").arg(setFile), QStringLiteral(".%1.Ab12Cd.part.keep").arg(setFile),
                                 QStringLiteral("%1.Ab12Cd.part").arg(setFile)};
    auto put = [](const QString &path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4 << 20, 'x'));
    };
    auto putAll = [&] {
        for (const QString &n : ours + others)
            put(QDir(f.folder).filePath(n));
        put(QDir(DataDir()).filePath(ourPart));
        for (const QString &n : otherParts)
            put(QDir(DataDir()).filePath(n));
    };
    auto checkSwept = [&] {
        for (const QString &n : ours)
            QVERIFY2(!QFileInfo::exists(QDir(f.folder).filePath(n)), qPrintable(n));
        for (const QString &n : others)
            QVERIFY2(QFileInfo::exists(QDir(f.folder).filePath(n)), qPrintable(n));
        QVERIFY(!QFileInfo::exists(QDir(DataDir()).filePath(ourPart)));
        for (const QString &n : otherParts)
            QVERIFY2(QFileInfo::exists(QDir(DataDir()).filePath(n)), qPrintable(n));
    };
    ScriptedPrompter p;
    putAll();
    QVERIFY(!AutoBackupCommands::AtStart(Day)); // switched off: no backup, the leftovers go all the same
    checkSwept();
    putAll();
    AutoBackup::Run(*f.d, f.settings(), Day);
    checkSwept();
    QVERIFY(QFileInfo::exists(QDir(f.folder).filePath(name(Day))));
    QVERIFY(p.done());
}

// Switched on, both ways out of the exit dialog make a verified backup with the bar moving; a
// server kind makes none.
void TestAutoBackup::exitDialogMakesIt()
{
    Fixture f;
    f.d->vars.AutoBakExit = 1;
    ScriptedPrompter p;
    {
        TfrmClose dlg;
        ProgressWatch watch(dlg.ProgressBar1, dlg.Label1);
        QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.SpeedButton2, Qt::LeftButton); });
        dlg.exec();
        QCOMPARE(dlg.FisClose, 1);
        QVERIFY(watch.shownWhileMoving);
        QCOMPARE(watch.maxValue, 1000);
        QVERIFY(dlg.ProgressBar1->isHidden());
    }
    QCOMPARE(AutoBackup::Verified(f.folder, QStringLiteral("001")).size(), 1);
    {
        // "备份退出": its own kept backup, then the automatic one.
        QTest::qWait(1100); // a new second for both names
        TfrmClose dlg;
        p.expectStart(Prompter::Info, QStringLiteral("数据已成功备份至："));
        QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.SpeedButton3, Qt::LeftButton); });
        dlg.exec();
        QVERIFY(p.done());
    }
    QCOMPARE(AutoBackup::Verified(f.folder, QStringLiteral("001")).size(), 2);
    QCOMPARE(f.files().size(), 3);
    G().DBType = DbNetwork;
    {
        TfrmClose dlg;
        QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.SpeedButton2, Qt::LeftButton); });
        dlg.exec();
    }
    G().DBType = DbLocal;
    QCOMPARE(f.files().size(), 3);
    QVERIFY(p.done());
}

// The home page tells the time of the last verified backup, red when there is none or it is
// older than the setting; the server kinds show nothing.
void TestAutoBackup::homePageLine()
{
    Fixture f;
    f.d->vars.AutoBakWarnDays = 3;
    TfrmMain main;
    main.FormCreate();
    main.ShowHomePage();
    main.resize(1280, 800);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto *ui = qobject_cast<TfrmUI *>(main.frmUI.data());
    QVERIFY(ui);
    QLabel *line = ui->lbLastBackup;
    auto colour = [line] { return line->palette().color(QPalette::WindowText); };
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("最近一次校验通过的备份：无"));
    QCOMPARE(colour(), TfrmUI::StaleColour);

    AutoBackup::Run(*f.d, f.settings(), Day);
    ui->ShowLastBackup(Day.addSecs(3600));
    QCOMPARE(line->text(), QStringLiteral("最近一次校验通过的备份：2026-03-09 09:00"));
    QVERIFY(colour() != TfrmUI::StaleColour);
    ui->ShowLastBackup(Day.addDays(3)); // exactly three days: not yet
    QVERIFY(colour() != TfrmUI::StaleColour);
    ui->ShowLastBackup(Day.addDays(3).addSecs(1));
    QCOMPARE(colour(), TfrmUI::StaleColour);
    QCOMPARE(line->text(), QStringLiteral("最近一次校验通过的备份：2026-03-09 09:00"));
    QVERIFY(line->geometry().bottom() < ui->height());
    QVERIFY(!line->geometry().intersects(ui->UIPage->geometry()));

    // "备份当前账套" is checked too and counts at once.
    {
        ScriptedPrompter p;
        p.expectSaveFile(AccountBackup::BackupDir() + QStringLiteral("/hand")).expect(Prompter::Info, QStringLiteral("已成功备份当前账套。"));
        auto *entry = main.findChild<QAction *>(QStringLiteral("mmBackup"));
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(p.done());
        QVERIFY2(line->text().startsWith(QStringLiteral("最近一次校验通过的备份：") + QDate::currentDate().toString(Qt::ISODate)),
                 qPrintable(line->text()));
        QVERIFY(AutoBackup::LastManual(G().CurDBName).isValid());
        QFile::remove(AccountBackup::BackupDir() + QStringLiteral("/hand.fbz"));
        QVERIFY(!AutoBackup::LastManual(G().CurDBName).isValid()); // a removed file no longer counts
    }

    G().DBType = DbNetwork;
    ui->ShowLastBackup();
    G().DBType = DbLocal;
    QVERIFY(line->isHidden());
}

// The settings live with the other switches: set by the keyboard, saved to the settings file and
// the system variables at once; off for the server kinds.
void TestAutoBackup::settingsForm()
{
    Fixture f;
    ScriptedPrompter p;
    {
        TfrmSysSet dlg;
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.MainPage->setCurrentIndex(2);
        QVERIFY(!dlg.btnAutoBakExit->isChecked() && !dlg.btnAutoBakStart->isChecked());
        QCOMPARE(dlg.edtAutoBakKeep->value(), 7);
        QCOMPARE(dlg.edtAutoBakWarn->value(), 3);
        dlg.btnAutoBakExit->setFocus();
        QTest::keyClick(dlg.btnAutoBakExit, Qt::Key_Space);
        QTest::keyClick(dlg.btnAutoBakExit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dlg.btnAutoBakStart);
        QTest::keyClick(dlg.btnAutoBakStart, Qt::Key_Space);
        dlg.edtAutoBakKeep->setFocus();
        dlg.edtAutoBakKeep->selectAll();
        QTest::keyClicks(dlg.edtAutoBakKeep, QStringLiteral("30"));
        QTest::keyClick(dlg.edtAutoBakKeep, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dlg.edtAutoBakWarn);
        QTest::keyClick(dlg.edtAutoBakWarn, Qt::Key_Up);
        p.expect(Prompter::Info, QStringLiteral("参数已更改成功！"));
        QTest::mouseClick(dlg.btnSave, Qt::LeftButton);
        QVERIFY(p.done());
    }
    const IniFile ini = SysIni();
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("AutoBakExit"), {}), QStringLiteral("1"));
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("AutoBakStart"), {}), QStringLiteral("1"));
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("AutoBakKeep"), {}), QStringLiteral("30"));
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("AutoBakWarnDays"), {}), QStringLiteral("4"));
    QCOMPARE(f.d->vars.AutoBakKeep, 30);
    const AutoBackup::Settings s = AutoBackup::Current();
    QVERIFY(s.atExit && s.atStart);
    QCOMPARE(s.warnDays, 4);

    G().DBType = DbNetwork;
    {
        TfrmSysSet dlg;
        QVERIFY(!dlg.btnAutoBakExit->isEnabled() && !dlg.edtAutoBakKeep->isEnabled());
        QVERIFY(dlg.findChild<QLabel *>(QStringLiteral("lbAutoBakServer")));
    }
    const AutoBackup::Settings server = AutoBackup::Current();
    G().DBType = DbLocal;
    QVERIFY(!server.atExit && !server.atStart);
}

LANHE_TEST_CLASS(TestAutoBackup)
#include "tst_autobackup.moc"
