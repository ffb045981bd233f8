#pragma once
// Timing helpers of the benchmarks: median and max over runs, one line per figure.
#include "core/AppGlobals.h"
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace bench {
// The process's processor time in ms: the embedded engine works in this process, and other work
// on a busy machine does not inflate it as it does the wall time.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The middle of the values (0 when there are none), of a QVector or std::vector.
template <typename Values>
double median(Values v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures
{
    double median = 0, max = 0;
};

inline Figures measure(int runs, const std::function<void(int)> &run)
{
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run(i);
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.last()};
}

// A goal of 0 marks a figure shown for comparison only.
inline void report(const char *what, const Figures &f, double goal, int width = 46)
{
    std::printf("%-*s median %8.3f ms  max %8.3f ms", width, what, f.median, f.max);
    if (goal > 0)
        std::printf("  (goal < %g ms)", goal);
    std::printf("\n");
}

// The program folder and account set a benchmark opens, as the administrator of an embedded set.
inline void useSet(const QString &home, const QString &set)
{
    SetProgramDir(home);
    G().CurDBName = set;
    G().DBType = DbLocal;
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
}

// The options --home, --set and --runs (after any the caller added) read, the program pointed at
// the copy of the set as the administrator; the runs, or 0 after printing the usage line.
inline int setUp(QCommandLineParser &p, const QCoreApplication &app, const char *usage)
{
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder holding a copy of the set"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("runs"), QStringLiteral("runs per figure"), QStringLiteral("n"), QStringLiteral("30")});
    p.addHelpOption();
    p.process(app);
    if (!p.isSet(QStringLiteral("home"))) {
        std::printf("usage: %s\n", usage);
        return 0;
    }
    useSet(p.value(QStringLiteral("home")), p.value(QStringLiteral("set")));
    return std::max(3, p.value(QStringLiteral("runs")).toInt());
}
}
