#include "testkit/LoopbackProxy.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace testkit {

namespace {

// tinyproxy takes no port 0: it is given a port that was free a moment
// ago, and another process may take that port first. tinyproxy then ends at
// once ("Could not create listening sockets"), and the next try takes
// another port.
constexpr int kTries = 10;

// tinyproxy's log line once it listens (written at LogLevel Info).
constexpr char kListening[] = "Accepting connections";

} // namespace

int FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

LoopbackProxy::LoopbackProxy(const QString& user, const QString& password)
{
    const QString configFile = FDir.filePath(QStringLiteral("tinyproxy.conf"));
    const QString logFile = FDir.filePath(QStringLiteral("tinyproxy.log"));
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        FPort = FreeLoopbackPort();
        QByteArray config = "Port " + QByteArray::number(FPort)
            + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\nAllow 127.0.0.1\nLogLevel Info\n"
              "DisableViaHeader No\nLogFile \""
            + logFile.toUtf8() + "\"\n";
        if (!user.isEmpty())
            config += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
        QFile::remove(logFile);
        QFile file(configFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size()) {
            ADD_FAILURE() << "cannot write the proxy configuration";
            return;
        }
        file.close();
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.setStandardErrorFile(FDir.filePath(QStringLiteral("tinyproxy.err")));
        FProcess.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), configFile});
        if (!FProcess.waitForStarted(10000)) {
            ADD_FAILURE() << "tinyproxy did not start: " << FProcess.errorString().toStdString();
            return;
        }
        // Either it listens, or it has ended (the port was taken): no time
        // bound decides which; the deadline only ends a proxy that hangs.
        const QDeadlineTimer deadline(60000);
        bool ended = false;
        while (!ended && !deadline.hasExpired()) {
            QFile log(logFile);
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(kListening)) {
                FRunning = true;
                return;
            }
            ended = FProcess.waitForFinished(10) || FProcess.state() == QProcess::NotRunning;
        }
        if (!ended) {
            ADD_FAILURE() << "tinyproxy did not listen on port " << FPort << " within a minute";
            return;
        }
    }
    ADD_FAILURE() << "tinyproxy found no free port in " << kTries << " tries (last " << FPort << ")";
}

LoopbackProxy::~LoopbackProxy()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
}

} // namespace testkit
