#pragma once
// Timing helpers of the benchmarks: median and max over runs, one line per figure.
#include <QElapsedTimer>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {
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
}
