// Windows (under wine): a wine process cannot start and watch a Linux
// program, so the lane's launcher (tests/helpers/AppServerLauncher.cpp) runs
// the server. One TCP connection to the launcher per server: START with the
// arguments, LOG, STOP; KILL <port> on a connection of the killing
// thread's own; closing the connection stops the server, so a
// test that crashes leaves none behind. The launcher's address comes from
// UPDATER_APPSERVER_LAUNCHER ("127.0.0.1:<port>"); the executable given to
// the constructor is the launcher's business and is not sent.
#include "testkit/AppServerProcess.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace testkit {

namespace {

constexpr int kWaitMs = 30000;
constexpr qsizetype kMaxAnswer = 64 * 1024 * 1024;

} // namespace

struct AppServerProcess::TServer {
    QTcpSocket Launcher;

    // One answer line (without its end); empty when none came.
    QByteArray ReadLine()
    {
        QElapsedTimer timer;
        timer.start();
        while (!Launcher.canReadLine()) {
            if (timer.elapsed() > kWaitMs || Launcher.state() != QAbstractSocket::ConnectedState
                || !Launcher.waitForReadyRead(1000)) {
                if (Launcher.canReadLine())
                    break;
                if (timer.elapsed() > kWaitMs || Launcher.state() != QAbstractSocket::ConnectedState)
                    return {};
            }
        }
        return Launcher.readLine(64 * 1024).trimmed();
    }

    QByteArray ReadBytes(qsizetype size)
    {
        QByteArray bytes;
        while (bytes.size() < size) {
            if (Launcher.bytesAvailable() == 0 && !Launcher.waitForReadyRead(kWaitMs))
                break;
            bytes += Launcher.read(size - bytes.size());
        }
        return bytes;
    }

    bool Send(const QByteArray& request)
    {
        if (Launcher.state() != QAbstractSocket::ConnectedState)
            return false;
        Launcher.write(request);
        return Launcher.waitForBytesWritten(kWaitMs);
    }
};

AppServerProcess::AppServerProcess(const QString&, const QStringList& arguments, int port)
    : FServer(std::make_unique<TServer>())
{
    const QByteArray address = qgetenv("UPDATER_APPSERVER_LAUNCHER");
    const qsizetype colon = address.lastIndexOf(':');
    if (colon < 0) {
        ADD_FAILURE() << "UPDATER_APPSERVER_LAUNCHER is not set: the Windows lane starts the launcher";
        return;
    }
    FServer->Launcher.connectToHost(QString::fromLatin1(address.left(colon)), quint16(address.mid(colon + 1).toUInt()));
    if (!FServer->Launcher.waitForConnected(kWaitMs)) {
        ADD_FAILURE() << "cannot reach the launcher at " << address.toStdString();
        return;
    }
    const QStringList all = arguments + QStringList{QStringLiteral("--port"), QString::number(port)};
    QByteArray request = "START " + QByteArray::number(all.size()) + "\n";
    for (const QString& argument : all)
        request += argument.toUtf8() + "\n";
    FServer->Send(request);
    QByteArray out;
    for (;;) {
        const QByteArray line = FServer->ReadLine();
        if (line.isEmpty() || line == "READY" || line.startsWith("FAILED")) {
            if (line != "READY")
                ADD_FAILURE() << "appserver did not start: " << (out + line).toStdString();
            break;
        }
        out += line + "\n";
    }
    if (HasPortLine(out))
        TakeStartLines(out);
}

AppServerProcess::~AppServerProcess() { Stop(); }

void AppServerProcess::Stop()
{
    if (FServer->Send("STOP\n"))
        FServer->ReadLine();
}

void AppServerProcess::Kill()
{
    // A connection of the calling thread's own (the test's one belongs to
    // the test thread) asks for the server of this port.
    const QByteArray address = qgetenv("UPDATER_APPSERVER_LAUNCHER");
    TServer other;
    other.Launcher.connectToHost(QString::fromLatin1(address.left(address.lastIndexOf(':'))),
                                 quint16(address.mid(address.lastIndexOf(':') + 1).toUInt()));
    if (other.Launcher.waitForConnected(kWaitMs) && other.Send("KILL " + QByteArray::number(FPort) + "\n"))
        other.ReadLine();
}

QByteArray AppServerProcess::LogText()
{
    if (!FServer->Send("LOG\n"))
        return {};
    const QByteArray head = FServer->ReadLine();
    if (!head.startsWith("LOG "))
        return {};
    const qsizetype size = head.mid(4).toLongLong();
    if (size < 0 || size > kMaxAnswer)
        return {};
    return FServer->ReadBytes(size);
}

} // namespace testkit
