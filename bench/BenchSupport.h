#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

// Best of `rounds` timings of `work`, in seconds.
inline double bestOf(int rounds, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

// One result line in the form every benchmark prints: "RATIO <name> <value> <op> <target>".
inline void printRatio(const char* name, double value, const char* op, double target)
{
    std::printf("RATIO %s %.2f %s %g\n", name, value, op, target);
}

}  // namespace bench
