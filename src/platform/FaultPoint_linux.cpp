// Linux: the trace line is appended with O_APPEND, so lines of several
// processes never overwrite each other; the kill is SIGKILL sent to the own
// process, which its parent sees as death by that signal.
#include "platform/FaultPoint.h"

#ifdef UPDATER_FAULT_POINTS

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct TFaultPlan {
    long long KillAt = 0; // 0: never
    QList<QByteArray> Kinds; // empty: every kind
    QByteArray Trace;
    QList<QByteArray> Failing;

    TFaultPlan()
    {
        // atoll gives 0 for text that is not a number, which means never kill.
        if (const char* at = std::getenv("UPDATER_FAULT_KILL_AT"))
            KillAt = std::atoll(at);
        // A set but empty variable counts as unset: every kind is counted.
        if (const char* kinds = std::getenv("UPDATER_FAULT_STEPS"); kinds && *kinds)
            Kinds = QByteArray(kinds).split(',');
        if (const char* trace = std::getenv("UPDATER_FAULT_TRACE"))
            Trace = trace;
        if (const char* failing = std::getenv("UPDATER_FAULT_FAIL"); failing && *failing)
            Failing = QByteArray(failing).split(',');
    }

    // With UPDATER_FAULT_STEPS=rename,write, a "delete" step is neither counted nor traced.
    bool Counts(const char* kind) const { return Kinds.isEmpty() || Kinds.contains(QByteArray(kind)); }
};

const TFaultPlan& Plan()
{
    // A function-local static, so the environment is read once, on the first call, with
    // initialization safe across threads.
    static const TFaultPlan plan;
    return plan;
}

// Shared by all threads; the atomic increment gives each counted step its own number.
std::atomic<long long> StepCount{0};
std::atomic<long long> FlushCount{0};

// The flushes UPDATER_FAULT_SKIP_FLUSH names.
const QList<long long>& SkippedFlushes()
{
    static const QList<long long> skipped = [] {
        QList<long long> numbers;
        // Entries that are not positive numbers are dropped: "2, x,5" skips the 2nd and 5th
        // flushes.
        if (const char* list = std::getenv("UPDATER_FAULT_SKIP_FLUSH"))
            for (const QByteArray& n : QByteArray(list).split(','))
                if (const long long value = n.trimmed().toLongLong(); value > 0)
                    numbers << value;
        return numbers;
    }();
    return skipped;
}

} // namespace

void FaultPoint(const char* kind)
{
    const TFaultPlan& plan = Plan();
    // Without a kill step or a trace file nothing is counted, so StepCount stays 0.
    if (!plan.KillAt && plan.Trace.isEmpty())
        return;
    if (!plan.Counts(kind))
        return;
    const long long n = ++StepCount;
    if (!plan.Trace.isEmpty()) {
        // Opened anew for each step, so every line reaches the file before a later kill.
        const int fd = ::open(plan.Trace.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[96];
            const int len = std::snprintf(line, sizeof line, "%lld %s\n", n, kind);
            // snprintf returns the untruncated length; the write is cut to the 95 bytes the buffer
            // holds.
            if (len > 0)
                (void)!::write(fd, line, size_t(std::min<int>(len, int(sizeof line) - 1)));
            ::close(fd);
        }
    }
    // The trace line is written first, so the trace names the step at which the process died.
    if (n == plan.KillAt)
        ::kill(::getpid(), SIGKILL);
}

bool FaultFails(const char* kind) { return Plan().Failing.contains(QByteArray(kind)); }
bool FaultSkipsFlush()
{
    const QList<long long>& skipped = SkippedFlushes();
    // The short circuit leaves FlushCount untouched when no flush is to be skipped; with "2", the
    // second flush call returns true.
    return !skipped.isEmpty() && skipped.contains(++FlushCount);
}

bool FaultPointsBuilt() { return true; }

} // namespace platform

#else

namespace platform {

void FaultPoint(const char*) {}

bool FaultFails(const char*) { return false; }
bool FaultSkipsFlush() { return false; }

bool FaultPointsBuilt() { return false; }

} // namespace platform

#endif
