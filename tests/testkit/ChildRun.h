// Runs a program to its end, for the tests that start one hundreds of times
// in a row (the kill harness): the given environment and working folder,
// standard output discarded, standard error into a file (a restarted child
// of the program inherits it and may write after the program ended).
// Waits at most timeoutMs; a program still running then is killed and
// reported as not finished.
//
// Linux: QProcess. Windows: CreateProcessW and WaitForSingleObject, with no
// Qt event notifier involved: under wine QProcess's notifier of a finished
// process has crashed the test program now and then over hundreds of runs.
// Test thread only.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testkit {

struct TChildRun {
    bool Started = false;
    bool Finished = false;
    // Ended by a signal (Linux) or with an NTSTATUS error code (Windows,
    // 0x80000000 to 0xCFFFFFFF, as QProcess reports a crash there).
    bool Crashed = false;
    int Code = -1;
};

TChildRun RunChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                   const QString& workingFolder, const QString& stdErrFile, int timeoutMs);

} // namespace testkit
