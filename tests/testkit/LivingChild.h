// A child process that lives for a while, for tests that need one of any
// kind (a client's root process, a program holding a file): this test
// program itself, run to its own disabled test LivingChild.DISABLED_Live,
// which sleeps for `ms` and ends with exit code 0. The same on every system.
// Test thread only.
//
// Given a file, the child holds it open as a running program does
// (FileHold.h) for its whole life (THoldKind::Mapped: it maps the file into
// its memory and closes it, as a program does with its libraries, so that
// no open file is left to show it); given a mutex name, it holds that named
// mutex (platform/NamedMutex.h) as a running client holds its instance
// mutex. It says so on its standard output before it sleeps: WaitForHold
// waits for that.
#pragma once

#include <QProcess>
#include <QString>

namespace testkit {

enum class THoldKind { Open, Mapped };

// Starts the child; check waitForStarted as with any QProcess.
void StartLivingChild(QProcess& process, int ms, const QString& heldFile = {},
                      THoldKind kind = THoldKind::Open, const QString& heldMutex = {});

// True once the child holds its file and mutex; false when it could not or
// ended.
bool WaitForHold(QProcess& process);

} // namespace testkit
