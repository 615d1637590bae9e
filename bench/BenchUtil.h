// Small helpers shared by the benchmarks: a wall clock, running a command
// line and the peak resident memory of this process.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace bench {

inline double Seconds(const std::function<void()>& body)
{
    const auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `reps` runs; `prepare` runs untimed before each.
inline double Best(int reps, const std::function<void()>& body, const std::function<void()>& prepare = {})
{
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        if (prepare)
            prepare();
        best = std::min(best, Seconds(body));
    }
    return best;
}

// Runs a program to its end; aborts the benchmark when it fails.
inline void Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "command failed: %s %s\n", qPrintable(program), qPrintable(args.join(' ')));
        std::exit(2);
    }
}

// Processor time of this process so far, all threads, user and system.
inline double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline long PeakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace bench
