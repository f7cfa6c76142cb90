// Ending the shells on the way out: many hung up together against the same ended one by one.
#include "BenchSupport.h"
#include "terminal/emulator/PtyProcess.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <vector>

using tavix::terminal::PtyProcess;

namespace {

std::vector<std::unique_ptr<PtyProcess>> startShells(int count)
{
    std::vector<std::unique_ptr<PtyProcess>> shells;
    for (int i = 0; i < count; ++i) {
        shells.push_back(std::make_unique<PtyProcess>());
        shells.back()->start("/bin/sh", {"-c", "exec cat"}, {}, "sh", std::nullopt, 24, 80);
    }
    QThread::msleep(300);   // every child is running its program
    return shells;
}

// Each of the three rounds starts fresh shells outside the timed part, so only ending them is
// timed, and the least of the three rounds is kept.
double secondsToEnd(int count, bool together)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        auto shells = startShells(count);
        best = std::min(best, bench::bestOf(1, [&] {
            // With `together`, hangUpAll runs first, and clearing the vector then destroys each
            // PtyProcess in turn; without it, only that clearing is timed.
            if (together)
                PtyProcess::hangUpAll();
            shells.clear();
        }));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int many = 100;
    const double oneByOne = secondsToEnd(many, false);
    const double together = secondsToEnd(many, true);
    std::printf("end_%d_shells_one_by_one_ms %.1f\nend_%d_shells_together_ms %.1f\n", many, oneByOne * 1e3, many,
                together * 1e3);
    // The check passes when ending the shells together takes at most half the one-by-one time: 40
    // ms against 100 ms gives 0.40.
    bench::printRatio("end_shells_together_vs_one_by_one", together / oneByOne, "<=", 0.5);
    return 0;
}
