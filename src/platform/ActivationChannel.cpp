#include "platform/ActivationChannel.h"

#include "platform/LocalChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace platform {

namespace {

const QByteArray& Message()
{
    static const QByteArray text("ACTIVATE\n");
    return text;
}

constexpr int kSilentConnectionMs = 5000;
constexpr int kListenRetryMs = 1000;
constexpr int kConnectRetryMs = 50;

} // namespace

TActivationListener::TActivationListener(std::function<void()> onActivate, QObject* parent)
    : QObject(parent), FOnActivate(std::move(onActivate))
{}

TActivationListener::~TActivationListener() { Close(); }

bool TActivationListener::Listen(const QString& instanceName)
{
    Close();
    return TryListen(instanceName);
}

bool TActivationListener::ListenWhenFree(const QString& instanceName)
{
    Close();
    if (TryListen(instanceName))
        return true;
    FRetry = new QTimer(this);
    FRetry->setInterval(kListenRetryMs);
    connect(FRetry, &QTimer::timeout, this, [this, instanceName] {
        if (!TryListen(instanceName))
            return;
        FRetry->stop();
        FRetry->deleteLater();
        FRetry = nullptr;
    });
    FRetry->start();
    return false;
}

bool TActivationListener::TryListen(const QString& instanceName)
{
    QString serverName;
    try {
        serverName = LocalChannelName(instanceName);
    } catch (...) {
        return false;
    }
    auto* server = new QLocalServer(this);
    if (!ListenOnLocalChannel(*server, serverName)) {
        delete server;
        return false;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TActivationListener::Accept);
    return true;
}

void TActivationListener::Close()
{
    delete FRetry;
    FRetry = nullptr;
    if (FServer) {
        FServer->close(); // ends the channel (and removes what the system keeps of it)
        delete FServer;
        FServer = nullptr;
    }
}

bool TActivationListener::IsListening() const { return FServer && FServer->isListening(); }

void TActivationListener::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        auto* received = new QByteArray;
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        timer->start(kSilentConnectionMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, socket, [received] { delete received; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            const qsizetype want = Message().size() - received->size();
            received->append(socket->read(want));
            if (!Message().startsWith(*received)) {
                socket->abort();
                return;
            }
            if (received->size() == Message().size()) {
                socket->disconnectFromServer();
                if (FOnActivate)
                    FOnActivate();
            }
        });
    }
}

bool SendActivationMessage(const QString& instanceName, int timeoutMs)
{
    // A listener between two connections may refuse a connection for a
    // moment, and the channel's name may not be had for a moment while
    // another process of this user makes the folder behind it: both are
    // tried again until the time is up. Once connected, the message goes
    // once (a message sent twice would bring the window to the front twice).
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QString serverName;
        try {
            serverName = LocalChannelName(instanceName);
        } catch (...) {
            // tried again below
        }
        if (!serverName.isEmpty()) {
            QLocalSocket socket;
            socket.connectToServer(serverName);
            if (socket.waitForConnected(int(deadline.remainingTime()))) {
                // A pipe may take the bytes at once, leaving nothing to wait
                // for: the message went when nothing of it is left to write.
                // The listener hangs up as soon as it has the whole message,
                // which may come before this side hears that its bytes went.
                const bool written = socket.write(Message()) == Message().size();
                bool sent = written;
                while (sent && socket.bytesToWrite() > 0)
                    sent = socket.waitForBytesWritten(int(deadline.remainingTime()));
                if (written && !sent && socket.state() != QLocalSocket::ConnectedState)
                    sent = true; // the listener took the message and hung up
                socket.disconnectFromServer();
                if (socket.state() != QLocalSocket::UnconnectedState)
                    socket.waitForDisconnected(int(deadline.remainingTime()));
                return sent;
            }
        }
        if (deadline.remainingTime() <= kConnectRetryMs)
            return false;
        QThread::msleep(kConnectRetryMs);
    }
}

} // namespace platform
