// Local channels between the processes of one user: the system's side of
// QLocalServer and QLocalSocket, for channels such as ActivationChannel.h.
//
// LocalChannelName gives the server name for a channel name (any text):
// QLocalServer::listen and QLocalSocket::connectToServer take it. Distinct
// names give distinct channels, and no other user can reach, take or plant
// one. Raises EOSError when the system offers no private place for it.
//
// ListenOnLocalChannel makes server listen on such a server name; false
// when a live listener already has the name or the system refused.
// The name of a listener that ended without closing (a killed process) is
// taken over, but never one that a live listener answers on.
//
// Thread: the thread that owns the server.
#pragma once

#include <QString>

class QLocalServer;

namespace platform {

QString LocalChannelName(const QString& name);
bool ListenOnLocalChannel(QLocalServer& server, const QString& serverName);

} // namespace platform
