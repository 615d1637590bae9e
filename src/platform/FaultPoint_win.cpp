// Windows: the trace line is appended through a handle opened with
// FILE_APPEND_DATA (OPEN_ALWAYS), so lines of several processes never
// overwrite each other. The kill is TerminateProcess on the own process
// with the exit code 0xC0DEDEAD (kFaultKillExitCode below): nothing of the
// process runs after it, as after SIGKILL on Linux, and the code lies in
// the range QProcess reports as a crash (CrashExit), where a test
// recognises it. The variables are read as wide text
// (qEnvironmentVariable), so a trace path outside the ANSI code page works.
#include "platform/FaultPoint.h"

#ifdef UPDATER_FAULT_POINTS

#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <windows.h>

namespace platform {

namespace {

constexpr UINT kFaultKillExitCode = 0xC0DEDEAD;

QList<QByteArray> KindsOf(const char* variable)
{
    const QByteArray value = qEnvironmentVariable(variable).toLatin1();
    return value.isEmpty() ? QList<QByteArray>() : value.split(',');
}

struct TFaultPlan {
    long long KillAt = 0; // 0: never
    QList<QByteArray> Kinds; // empty: every kind
    std::wstring Trace;
    QList<QByteArray> Failing;

    TFaultPlan()
    {
        KillAt = qEnvironmentVariable("UPDATER_FAULT_KILL_AT").toLongLong();
        Kinds = KindsOf("UPDATER_FAULT_STEPS");
        Trace = qEnvironmentVariable("UPDATER_FAULT_TRACE").toStdWString();
        Failing = KindsOf("UPDATER_FAULT_FAIL");
    }

    bool Counts(const char* kind) const { return Kinds.isEmpty() || Kinds.contains(QByteArray(kind)); }
};

const TFaultPlan& Plan()
{
    static const TFaultPlan plan;
    return plan;
}

std::atomic<long long> StepCount{0};

} // namespace

void FaultPoint(const char* kind)
{
    const TFaultPlan& plan = Plan();
    if (!plan.KillAt && plan.Trace.empty())
        return;
    if (!plan.Counts(kind))
        return;
    const long long n = ++StepCount;
    if (!plan.Trace.empty()) {
        const HANDLE file = ::CreateFileW(plan.Trace.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char line[96];
            const int len = std::snprintf(line, sizeof line, "%lld %s\n", n, kind);
            DWORD written = 0;
            if (len > 0)
                ::WriteFile(file, line, DWORD(std::min<int>(len, int(sizeof line) - 1)), &written, nullptr);
            ::CloseHandle(file);
        }
    }
    if (n == plan.KillAt)
        ::TerminateProcess(::GetCurrentProcess(), kFaultKillExitCode);
}

bool FaultFails(const char* kind) { return Plan().Failing.contains(QByteArray(kind)); }

bool FaultPointsBuilt() { return true; }

} // namespace platform

#else

namespace platform {

void FaultPoint(const char*) {}

bool FaultFails(const char*) { return false; }

bool FaultPointsBuilt() { return false; }

} // namespace platform

#endif
