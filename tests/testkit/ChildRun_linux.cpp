// Linux: QProcess, as everywhere else in the tests.
#include "testkit/ChildRun.h"

#include <QProcess>

namespace testkit {

// Waits up to 10 s for the start, then up to timeoutMs for the end. On a timeout it kills the
// program, waits up to 10 s more, and returns with Finished false and Code -1.
TChildRun RunChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                   const QString& workingFolder, const QString& stdErrFile, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(stdErrFile);
    process.start(program, arguments);
    TChildRun run;
    run.Started = process.waitForStarted(10000);
    if (!run.Started)
        return run;
    run.Finished = process.waitForFinished(timeoutMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    // Crashed and Code are read only after a finish within the timeout.
    run.Crashed = process.exitStatus() == QProcess::CrashExit;
    run.Code = process.exitCode();
    return run;
}

} // namespace testkit
