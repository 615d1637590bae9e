// Linux: a local channel is a Unix domain socket, a file of the private
// NamedObjectFolder() ("<name>.sock"), so only this user reaches it. The
// listen uses no socket options: with them Qt binds elsewhere and renames
// over the path, which would steal the name from a live listener. A socket
// file stays behind when its listener dies; it is taken over only when a
// connection to it fails (nobody listens), by removing it and listening
// again.
#include "platform/LocalChannel.h"

#include "platform/NamedObjects.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace platform {

namespace {

bool SomeoneListens(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

} // namespace

QString LocalChannelName(const QString& name) { return NamedObjectPath(name, QStringLiteral(".sock")); }

bool ListenOnLocalChannel(QLocalServer& server, const QString& serverName)
{
    if (server.listen(serverName))
        return true;
    if (server.serverError() != QAbstractSocket::AddressInUseError || SomeoneListens(serverName))
        return false;
    // Left by a process that ended without removing it.
    QLocalServer::removeServer(serverName);
    return server.listen(serverName);
}

} // namespace platform
