/*
 * Carries the one-line activation message between instances over a Unix socket file in this user's
 * named-object folder. Listen binds the path, clearing a leftover file only when a probe finds
 * nobody answering on it; Accept reads each incoming connection up to the message's length and
 * calls the handler once the whole text has arrived; SendActivationMessage connects, writes the
 * message and hangs up.
 */
#include "platform/ActivationChannel.h"

#include "platform/NamedObjects.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace platform {

namespace {

const QByteArray& Message()
{
    static const QByteArray text("ACTIVATE\n");
    return text;
}

constexpr int kSilentConnectionMs = 5000;

QString SocketPath(const QString& instanceName) { return NamedObjectPath(instanceName, QStringLiteral(".sock")); }

// The probe waits up to 500 ms and aborts without sending anything, so a live listener sees only a
// connection that closes empty.
bool SomeoneListens(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

} // namespace

TActivationListener::TActivationListener(std::function<void()> onActivate, QObject* parent)
    : QObject(parent), FOnActivate(std::move(onActivate))
{}

TActivationListener::~TActivationListener() { Close(); }

bool TActivationListener::Listen(const QString& instanceName)
{
    Close();
    QString path;
    try {
        path = SocketPath(instanceName);
    } catch (...) {
        return false;
    }
    auto* server = new QLocalServer(this);
    // No socket options: with them Qt binds elsewhere and renames over the
    // path, which would steal the name from a live listener. Only this user
    // can reach the private folder anyway.
    bool listening = server->listen(path);
    // Only an address-in-use error with no one answering counts as a leftover; any other error
    // fails without touching the path.
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError && !SomeoneListens(path)) {
        // Left by a process that ended without removing it.
        QLocalServer::removeServer(path);
        listening = server->listen(path);
    }
    if (!listening) {
        delete server;
        return false;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TActivationListener::Accept);
    return true;
}

void TActivationListener::Close()
{
    if (FServer) {
        FServer->close(); // removes the socket file
        delete FServer;
        FServer = nullptr;
    }
}

bool TActivationListener::IsListening() const { return FServer && FServer->isListening(); }

void TActivationListener::Accept()
{
    // Drains every pending connection; received lives on the heap and is freed when its socket is
    // destroyed, and the timer is the socket's child, so it ends with it.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        auto* received = new QByteArray;
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        timer->start(kSilentConnectionMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, socket, [received] { delete received; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            // Reads only what the message still lacks, so bytes past it stay unread: with 3 bytes
            // held, want is 9 - 3 = 6.
            const qsizetype want = Message().size() - received->size();
            received->append(socket->read(want));
            // Checked after every chunk: "ACT" passes and waits for more, "ACX" aborts at once.
            if (!Message().startsWith(*received)) {
                socket->abort();
                return;
            }
            if (received->size() == Message().size()) {
                // Hangs up before the handler runs, so a sender waiting for the disconnect is
                // released.
                socket->disconnectFromServer();
                if (FOnActivate)
                    FOnActivate();
            }
        });
    }
}

bool SendActivationMessage(const QString& instanceName, int timeoutMs)
{
    QString path;
    try {
        path = SocketPath(instanceName);
    } catch (...) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    // Each of the three waits may take up to timeoutMs, so the call can block for three times that
    // in all.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(Message());
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

} // namespace platform
