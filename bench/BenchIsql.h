#pragma once
// Shared by the benchmarks that set a page's figures beside isql-fb running the same statement on
// a second copy of the file (an embedded file is open in one process at a time).
#include "BenchTiming.h"
#include "core/AppGlobals.h"
#include "db/DbConnection.h"
#include "db/IndexStatistics.h"
#include "db/SchemaUpgrade.h"
#include <QCommandLineParser>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVariant>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {
// The options of a benchmark on copies of a large set: --home, --set, --isql-db, --rounds.
inline void addSetOptions(QCommandLineParser &p, const QString &defaultRounds)
{
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder (a copy)"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("isql-db"), QStringLiteral("a second copy of the file, for isql-fb"), QStringLiteral("file")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("runs of each figure"), QStringLiteral("n"), defaultRounds});
}

// Brings a file to the current schema with fresh index statistics; the connection is closed again.
inline void prepare(const QString &path)
{
    DbConnection conn(QStringLiteral("bench-prepare"));
    ConnectionParams p;
    p.database = path;
    conn.setParams(p);
    conn.open();
    SchemaUpgrade::Upgrade(conn, SchemaUpgrade::AccountSet);
    IndexStatistics::Recompute(conn);
    conn.close();
}

// Median and largest of the runs, in milliseconds; cpu: processor time of each run, where known
// (the embedded engine works in this process).
struct Sample
{
    std::vector<double> ms, cpu;
    double median() const { return bench::median(ms); }
    double cpuMedian() const { return bench::median(cpu); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

inline Sample timed(int rounds, const std::function<void()> &f)
{
    Sample s;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        const double cpu = cpuMs();
        t.start();
        f();
        s.ms.push_back(t.nsecsElapsed() / 1e6);
        s.cpu.push_back(cpuMs() - cpu);
    }
    return s;
}

// The output of isql-fb running the script on the file; a run longer than timeoutSeconds is
// stopped (-1: no limit).
inline QString runIsql(const QString &dbPath, const QByteArray &script, int timeoutSeconds = -1)
{
    QTemporaryFile file;
    file.open();
    file.write(script);
    file.flush();
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                           QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                           file.fileName(), dbPath});
    if (!isql.waitForFinished(timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000)) {
        isql.kill();
        isql.waitForFinished(-1);
        std::printf("isql-fb stopped after %d s\n", timeoutSeconds);
    }
    const QString err = QString::fromUtf8(isql.readAllStandardError()).trimmed();
    if (!err.isEmpty())
        std::printf("isql-fb: %s\n", qPrintable(err));
    return QString::fromUtf8(isql.readAllStandardOutput());
}

// isql-fb running the statement `rounds` times on the file: its own elapsed and processor times
// (SET STATS).
inline Sample isqlTimes(const QString &dbPath, const QString &statement, int rounds, int timeoutSeconds = -1)
{
    QByteArray text = "SET STATS ON;\n";
    for (int i = 0; i < rounds; ++i)
        text += statement.toUtf8() + ";\n";
    const QString out = runIsql(dbPath, text, timeoutSeconds);
    Sample s;
    static const QRegularExpression elapsed(QStringLiteral("Elapsed time\\s*=\\s*([0-9.]+)"));
    for (auto it = elapsed.globalMatch(out); it.hasNext();)
        s.ms.push_back(it.next().captured(1).toDouble() * 1000);
    static const QRegularExpression cpu(QStringLiteral("Cpu\\s*=\\s*([0-9.]+)"));
    for (auto it = cpu.globalMatch(out); it.hasNext();)
        s.cpu.push_back(it.next().captured(1).toDouble() * 1000);
    if (s.ms.empty())
        std::printf("isql-fb gave no times\n");
    return s;
}

// A parameter value written into the statement text.
inline QString literal(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<QDate>())
        return QStringLiteral("DATE '%1'").arg(v.toDate().toString(Qt::ISODate));
    return QStringLiteral("'%1'").arg(v.toString().replace(QLatin1Char('\''), QStringLiteral("''")));
}

// Runs an isql script file on a database as SYSDBA (a local path opens it through the embedded
// engine) and gives the wall time in milliseconds, start-up included.
inline double isqlScriptMs(const QString &isql, const QString &db, const QString &script)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                   QStringLiteral("-i"), script, db});
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0)
        std::printf("isql failed: %s\n", p.readAllStandardError().constData());
    return ms;
}
}
