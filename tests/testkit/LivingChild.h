// A child process that lives for a while, for tests that need one of any
// kind (a client's root process, a program holding a file): this test
// program itself, run to its own disabled test LivingChild.DISABLED_Live,
// which sleeps for `ms` and ends with exit code 0. The same on every system.
// Test thread only.
//
// Given a file, the child holds it open as a running program does
// (FileHold.h) for its whole life, and says so on its standard output
// before it sleeps: WaitForHold waits for that. THoldKind::Mapped: the child
// maps the file into its memory and closes it, as a program does with its
// libraries, so that no open file is left to show it.
#pragma once

#include <QProcess>
#include <QString>

namespace testkit {

enum class THoldKind { Open, Mapped };

// Starts the child; check waitForStarted as with any QProcess.
void StartLivingChild(QProcess& process, int ms, const QString& heldFile = {},
                      THoldKind kind = THoldKind::Open);

// True once the child holds its file; false when it could not or ended.
bool WaitForHold(QProcess& process);

} // namespace testkit
