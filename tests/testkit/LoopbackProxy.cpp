#include "testkit/LoopbackProxy.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

namespace testkit {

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
    FPort = FreeLoopbackPort();
    QByteArray config = "Port " + QByteArray::number(FPort)
        + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\nAllow 127.0.0.1\nLogLevel Warning\n"
          "DisableViaHeader No\nLogFile \""
        + FDir.filePath(QStringLiteral("tinyproxy.log")).toUtf8() + "\"\n";
    if (!user.isEmpty())
        config += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
    const QString configFile = FDir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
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
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(FPort));
        if (socket.waitForConnected(100)) {
            FRunning = true;
            return;
        }
        if (FProcess.state() != QProcess::Running)
            break;
        QThread::msleep(20);
    }
    ADD_FAILURE() << "tinyproxy is not listening on port " << FPort;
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
