#include "TestSupport.h"
#include "ProgramProcess.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include "TestMain.h"

// The program started for real, stopped from outside as a desktop logout or kill would.
class TestStop : public QObject
{
    Q_OBJECT
private slots:
    void signalEndsTheProgram_data();
    void signalEndsTheProgram();
};

void TestStop::signalEndsTheProgram_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestStop::signalEndsTheProgram()
{
    QFETCH(int, sig);
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = ProgramEnvironment(home);
    env.insert(QStringLiteral("LANHE_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LANHE_BIN), {});
    QVERIFY(p.waitForStarted());
    // The chooser is up once the register is attached (and with it the client's own handlers).
    const QString reg = home.path() + QStringLiteral("/data/MUTILDB.FDB");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reg), 30000);
    QTest::qWait(1500);
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), sig);
    QVERIFY2(p.waitForFinished(5000), "still running 5 s after the signal");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // Nothing left open: the next start finds the single-instance lock free and the files usable.
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(QStringLiteral(LANHE_BIN), {});
    QVERIFY(again.waitForStarted());
    QTest::qWait(2500);
    QCOMPARE(again.state(), QProcess::Running); // not "already running"
    again.terminate();
    QVERIFY(again.waitForFinished(5000));
    QCOMPARE(again.exitCode(), 0);
}

LANHE_TEST_CLASS(TestStop)
#include "tst_stop.moc"
