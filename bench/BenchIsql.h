#pragma once
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <cstdio>

// Runs an isql script on a database as SYSDBA (a local path opens it through the embedded
// engine) and gives the wall time in milliseconds, start-up included.
inline double runIsql(const QString &isql, const QString &db, const QString &script)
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
