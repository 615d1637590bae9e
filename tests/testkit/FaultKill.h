// How a process that a fault point killed looks to its parent (QProcess):
// a crash exit whose code is SIGKILL on Linux and the exit code the fault
// point gives TerminateProcess on Windows.
#pragma once

#ifdef _WIN32
namespace testkit {
inline constexpr int kFaultKillCode = int(0xC0DEDEADu);
} // namespace testkit
#else
#include <csignal>
namespace testkit {
inline constexpr int kFaultKillCode = SIGKILL;
} // namespace testkit
#endif
