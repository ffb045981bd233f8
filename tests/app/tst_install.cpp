/*
 * Tests how the program chooses its program folder, and runs the lanhe and lanhe_demo executables
 * as child processes to check their command-line options, their start failures and the ready file.
 * A last test checks that a second process is kept out of an account-set database another
 * connection holds open. EnvScope changes the test process's own environment for one scope.
 * NoDisplay and ProgramEnvironment build the environments for children, and RunProgram runs one
 * child to its end and collects its exit status and output. LANHE_BIN, LANHE_DEMO and
 * LANHE_VERSION are macros that expand to string literals.
 */
#include "core/ProgramHome.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "TestSupport.h"
#include "ProgramProcess.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

namespace {
// Sets (or, with a null value, removes) environment variables for one scope.
class EnvScope
{
public:
    // Each variable's old value, and whether it was set at all, is saved before it is changed, so
    // the destructor can tell unset from set-to-empty. A null QString unsets the variable; an
    // empty but non-null one sets it to empty.
    EnvScope(std::initializer_list<std::pair<const char *, QString>> vars)
    {
        for (const auto &[name, value] : vars) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value.toLocal8Bit());
        }
    }
    ~EnvScope()
    {
        for (const Saved &s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    // name keeps the caller's pointer as is, so the names must outlive the object, as string
    // literals do.
    struct Saved { const char *name; QByteArray value; bool set; };
    QList<Saved> m_saved;
};

// An environment without any display: a program that makes a QApplication in it fails.
QProcessEnvironment NoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Forcing the xcb platform with no display variable makes the platform plugin fail, instead of
    // Qt falling back to some other platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

struct Run { int code; QString out; QString err; };

// Waits at most 30 s. A hang gives code -1 after the child is killed, a crash gives -2, and the
// output of both streams is read as UTF-8 after the child finishes.
Run RunProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        // The second wait reaps the killed child before the QProcess is destroyed.
        p.waitForFinished();
        return {-1, QString(), QString()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
}

// Where an installed program and one run from its build folder keep their program folder; the
// informational options that must work without a display; the signal that the chooser is up.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void defaultProgramDir_data();
    void defaultProgramDir();
    void optionBeatsEnvironment_data();
    void optionBeatsEnvironment();
    void infoOptionsNeedNoDisplay_data();
    void infoOptionsNeedNoDisplay();
    void readyFileWrittenWhenChooserShown();
    void startFailures_data();
    void startFailures();
    void ownLockFolderStillKeepsOthersOut();
};

void TestInstall::defaultProgramDir_data()
{
    QTest::addColumn<QString>("exe");        // the executable's folder, relative to a temporary root
    QTest::addColumn<QString>("installBin"); // the install's bin folder, same
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("xdg");        // XDG_DATA_HOME, relative; empty: not set
    QTest::addColumn<QString>("expected");   // relative; "~" is HOME
    // A writable folder outside the install's bin folder keeps the program folder beside the
    // executable. The bin folder itself, a link to it, or a folder that cannot be written falls
    // back to the data folder under XDG_DATA_HOME, or under HOME when that is not set. With no
    // known bin folder, the executable's folder is used.
    QTest::newRow("build tree") << "build" << "usr/bin" << false << "" << "build";
    QTest::newRow("install folder") << "usr/bin" << "usr/bin" << false << "" << "~/.local/share/lanhe";
    QTest::newRow("install folder, XDG_DATA_HOME") << "usr/bin" << "usr/bin" << false << "xdg data" << "xdg data/lanhe";
    QTest::newRow("install folder through a link") << "bin" << "usr/bin" << false << "" << "~/.local/share/lanhe";
    QTest::newRow("folder not writable") << "opt/lanhe" << "usr/bin" << true << "" << "~/.local/share/lanhe";
    QTest::newRow("no install folder known") << "build" << "" << false << "" << "build";
}

void TestInstall::defaultProgramDir()
{
    QFETCH(QString, exe);
    QFETCH(QString, installBin);
    QFETCH(bool, readOnly);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString r = root.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(r + QStringLiteral("usr/bin")));
    QVERIFY(QDir().mkpath(r + QStringLiteral("build")));
    QVERIFY(QDir().mkpath(r + QStringLiteral("opt/lanhe")));
    QVERIFY(QDir().mkpath(r + QStringLiteral("home")));
    // The link bin -> usr/bin is made for every row but is used only by the row that reaches the
    // install folder through a link.
    QVERIFY(QFile::link(r + QStringLiteral("usr/bin"), r + QStringLiteral("bin")));
    if (readOnly) {
        // Owner write is removed. If the folder is still writable, as it is for a user who may
        // write anywhere, owner rights are restored first so that QTemporaryDir can delete it, and
        // the row is skipped.
        QVERIFY(QFile::setPermissions(r + exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        if (QFileInfo(r + exe).isWritable()) {
            QFile::setPermissions(r + exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user may write into any folder");
        }
    }
    // HOME points into the root so that every fallback stays inside the temporary folder; an empty
    // xdg passes a null QString and so unsets XDG_DATA_HOME.
    EnvScope env({{"HOME", r + QStringLiteral("home")}, {"XDG_DATA_HOME", xdg.isEmpty() ? QString() : r + xdg}});
    const QString bin = installBin.isEmpty() ? QString() : r + installBin;
    const QString got = DefaultProgramDir(r + exe, bin);
    const bool installed = IsInstalledProgram(r + exe, bin);
    // Owner rights come back before any comparison, so a failing QCOMPARE cannot leave a folder
    // that cannot be deleted.
    QFile::setPermissions(r + exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (expected.startsWith(QLatin1Char('~')))
        expected.replace(0, 1, r + QStringLiteral("home"));
    else
        expected.prepend(r);
    QCOMPARE(got, expected);
    // The program counts as installed exactly when the chosen folder is not the executable's own
    // folder.
    QCOMPARE(installed, expected != r + exe);
}

void TestInstall::optionBeatsEnvironment_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("expected"); // "exe": the test program's own (build) folder
    // --home wins over LANHE_HOME. When neither is given, the answer is the test executable's
    // folder, because it runs from the build tree.
    QTest::newRow("option and variable") << "/tmp/from option" << "/tmp/from env" << "/tmp/from option";
    QTest::newRow("variable only") << "" << "/tmp/from env" << "/tmp/from env";
    QTest::newRow("neither, build tree") << "" << "" << "exe";
}

void TestInstall::optionBeatsEnvironment()
{
    QFETCH(QString, option);
    QFETCH(QString, env);
    QFETCH(QString, expected);
    // An empty env column passes a null QString, which unsets LANHE_HOME for the row.
    EnvScope scope({{"LANHE_HOME", env.isEmpty() ? QString() : env}});
    if (expected == QLatin1String("exe"))
        expected = QCoreApplication::applicationDirPath();
    QCOMPARE(ChooseProgramDir(option), expected);
}

void TestInstall::infoOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    const QString lanhe = QStringLiteral(LANHE_BIN), demo = QStringLiteral(LANHE_DEMO);
    const QString version = QStringLiteral(LANHE_VERSION);
    // The version rows expect the exact output and its newline; the help rows look only for a
    // substring.
    QTest::newRow("lanhe --version") << lanhe << "--version" << "lanhe " + version + "\n";
    QTest::newRow("lanhe -v") << lanhe << "-v" << "lanhe " + version + "\n";
    QTest::newRow("lanhe --help") << lanhe << "--help" << "--home 文件夹";
    QTest::newRow("lanhe -h") << lanhe << "-h" << "LANHE_HOME";
    QTest::newRow("lanhe_demo --version") << demo << "--version" << "lanhe_demo " + version + "\n";
    QTest::newRow("lanhe_demo --help") << demo << "--help" << "--payments";
}

void TestInstall::infoOptionsNeedNoDisplay()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QProcessEnvironment env = NoDisplay();
    env.insert(QStringLiteral("LANHE_HOME"), home.path());
    const Run r = RunProgram(program, {option}, env);
    QCOMPARE(r.code, 0);
    // A trailing newline marks the rows that must match exactly.
    if (expected.endsWith(QLatin1Char('\n')))
        QCOMPARE(r.out, expected);
    else
        QVERIFY2(r.out.contains(expected), qPrintable(r.out));
    // Nothing was made in the program folder.
    QVERIFY(QDir(home.path()).isEmpty());
    // Only once, a run with no options in the same environment must exit with 1. This shows the
    // environment really lacks a display, so the info options above passed without one.
    if (program == QLatin1String(LANHE_BIN) && option == QLatin1String("--version")) {
        // The environment really has no display: the program itself cannot start in it.
        QCOMPARE(RunProgram(program, {}, env).code, 1);
    }
}

void TestInstall::readyFileWrittenWhenChooserShown()
{
    // The test runs the program itself: LANHE_HOME is removed so that only --home decides the
    // folder, and the offscreen screen and its own lock come from ProgramEnvironment.
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("new home"));
    const QString ready = tmp.filePath(QStringLiteral("ready"));
    QProcessEnvironment env = ProgramEnvironment(tmp);
    env.remove(QStringLiteral("LANHE_HOME"));
    env.insert(QStringLiteral("LANHE_READY_FILE"), ready);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LANHE_BIN), {QStringLiteral("--home"), home});
    QVERIFY(p.waitForStarted());
    // Waits up to 60 s for the ready file or for the child to stop. The next check then requires
    // the child to still be running, so an early exit fails there rather than at the file read.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready) || p.state() != QProcess::Running, 60000);
    QCOMPARE(p.state(), QProcess::Running);
    QFile f(ready);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The ready file holds the program folder with a trailing slash, followed by a newline.
    QCOMPARE(QString::fromUtf8(f.readAll()), home + QStringLiteral("/\n"));
    // What the first start makes is there once the chooser is up.
    for (const char *file : {"data/MUTILDB.FDB", "data/lhSale.FDB", "data/001.FDB"})
        QVERIFY2(QFile::exists(home + QLatin1Char('/') + QLatin1String(file)), file);
    // terminate sends SIGTERM, and exit code 0 is expected after it.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
}

// A command line the program does not know, and no display: a Chinese message and a status
// that says which, before anything is made in the program folder.
void TestInstall::startFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Command-line errors are expected to exit with 2 and the missing display with 1; message is a
    // substring of standard error.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << "lanhe：无法识别的选项“--bogus”。\n用法：lanhe [--home";
    QTest::newRow("unknown word after --home") << QStringList{"--home", "x", "y"} << true << 2 << "无法识别的选项“y”";
    QTest::newRow("--home without folder") << QStringList{"--home"} << true << 2 << "“--home”后面缺少程序文件夹";
    QTest::newRow("no display") << QStringList{} << false << 1 << "找不到可用的图形显示";
}

void TestInstall::startFailures()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    QProcessEnvironment env = display ? ProgramEnvironment(tmp) : NoDisplay();
    env.insert(QStringLiteral("LANHE_HOME"), home);
    // NoDisplay sets no lock file, so the lock file is set here for every row.
    env.insert(QStringLiteral("LANHE_LOCK_FILE"), tmp.filePath(QStringLiteral("MainApp.lock")));
    const Run r = RunProgram(QStringLiteral(LANHE_BIN), args, env);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Nothing may reach standard output, and the program folder must not have been created.
    QVERIFY(!QFileInfo::exists(home));
}

// The program gives its engine a lock folder of the user's own. A second process, with another
// lock folder, must still be refused a set file that one process has open, and must change
// nothing in it; once the first lets go it gets in.
void TestInstall::ownLockFolderStillKeepsOthersOut()
{
    TempHome home;
    QTemporaryDir tmp;
    const QString runtime = tmp.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With FIREBIRD_LOCK removed, the child has to use its own lock folder, which is expected
    // under XDG_RUNTIME_DIR.
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The arguments ask lanhe_demo to work on set 001 with three goods, which is why a successful
    // run raises the goods count by 3.
    const QStringList args{QStringLiteral("--home"), home.path(), QStringLiteral("--set"), QStringLiteral("001"),
                           QStringLiteral("--goods"), QStringLiteral("3"), QStringLiteral("--customers"), QStringLiteral("2"),
                           QStringLiteral("--employees"), QStringLiteral("1"), QStringLiteral("--bills"), QStringLiteral("2")};
    const QString ownLocks = runtime + QStringLiteral("/lanhe/firebird");
    // That folder must differ from the one this test process locks with, which is taken as
    // FIREBIRD_LOCK or else /tmp/firebird.
    QVERIFY(ownLocks != qEnvironmentVariable("FIREBIRD_LOCK", QStringLiteral("/tmp/firebird")));

    // Returns the goods row count, or -1 when the query gives no row.
    auto goods = [](DbConnection &c) {
        DbQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    DbConnection first(QStringLiteral("first"));
    first.setParams(AccountSets::LocalParams(home.dataDir() + QStringLiteral("001.FDB")));
    first.open();
    // The connection stays open through the refused run, so the set file is in use by this
    // process.
    const int before = goods(first);
    {
        const Run refused = RunProgram(QStringLiteral(LANHE_DEMO), args, env);
        QCOMPARE(refused.code, 1);
        QVERIFY2(!refused.err.isEmpty(), qPrintable(refused.out));
        // It really ran its engine with the folder of its own.
        QVERIFY2(QFileInfo::exists(ownLocks + QStringLiteral("/fb_init")), qPrintable(refused.err));
        // The child's lock folder must give no read or write right to group or others.
        QCOMPARE(QFileInfo(ownLocks).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
        // The refused run must not have added any goods.
        QCOMPARE(goods(first), before);
    }
    // Once this connection lets go, the same run must succeed; the connection is then reopened to
    // read the new count.
    QVERIFY(first.close());
    const Run allowed = RunProgram(QStringLiteral(LANHE_DEMO), args, env);
    QVERIFY2(allowed.code == 0, qPrintable(allowed.err));
    first.open();
    QCOMPARE(goods(first), before + 3);
}

LANHE_TEST_CLASS(TestInstall)
#include "tst_install.moc"
