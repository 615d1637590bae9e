#include "testkit/SilentServer.h"

#include <QHostAddress>
#include <QTcpServer>

namespace testkit {

// The listening socket completes connections on its own; connections the
// server object takes (when the owner's thread runs an event loop) are kept
// open and never read.
SilentServer::SilentServer() : FListen(std::make_unique<QTcpServer>())
{
    FListen->setMaxPendingConnections(1 << 16);
    if (FListen->listen(QHostAddress::LocalHost, 0))
        FPort = FListen->serverPort();
}

SilentServer::~SilentServer() = default;

} // namespace testkit
