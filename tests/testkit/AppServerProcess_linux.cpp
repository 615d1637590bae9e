// Linux: the server is a child process (QProcess) that gets SIGTERM when
// the test program ends, even by a crash (PR_SET_PDEATHSIG); its log goes
// to a file of a temporary folder.
#include "testkit/AppServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace testkit {

struct AppServerProcess::TServer {
    QProcess Process;
    qint64 Pid = 0; // read once: Kill may run on another thread
    QTemporaryDir LogDir;
    QString LogFile;
};

AppServerProcess::AppServerProcess(const QString& executable, const QStringList& arguments, int port)
    : FServer(std::make_unique<TServer>())
{
    QProcess& process = FServer->Process;
    process.setProgram(executable);
    process.setArguments(arguments + QStringList{QStringLiteral("--port"), QString::number(port)});
    // The server ends with the test program even when the test crashes.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The log goes to a file: a pipe is read only while this thread waits on
    // the server, and a full pipe would stall the server in the middle of a
    // reply while the test waits on something else (an updater run).
    FServer->LogFile = FServer->LogDir.filePath(QStringLiteral("appserver.log"));
    process.setStandardErrorFile(FServer->LogFile);
    process.start();
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << executable.toStdString();
        return;
    }
    FServer->Pid = process.processId();
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && !HasPortLine(out)) {
        if (!process.waitForReadyRead(500) && process.state() != QProcess::Running)
            break;
        out += process.readAllStandardOutput();
    }
    if (HasPortLine(out))
        TakeStartLines(out);
    if (FPort <= 0)
        ADD_FAILURE() << "appserver did not start: " << (out + LogText()).toStdString();
}

AppServerProcess::~AppServerProcess() { Stop(); }

void AppServerProcess::Stop()
{
    QProcess& process = FServer->Process;
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void AppServerProcess::Kill()
{
    // A signal, not QProcess::kill: the process object belongs to the test
    // thread.
    if (FServer->Pid > 0)
        ::kill(pid_t(FServer->Pid), SIGKILL);
}

QByteArray AppServerProcess::LogText()
{
    // Lines written meanwhile are read once the log has stayed the same
    // for a moment.
    const QString& file = FServer->LogFile;
    qint64 size = -1;
    for (int quiet = 0; quiet < 2 && FServer->Process.state() == QProcess::Running;) {
        QThread::msleep(50);
        const qint64 now = QFileInfo(file).size();
        quiet = now == size ? quiet + 1 : 0;
        size = now;
    }
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return log.readAll();
}

} // namespace testkit
