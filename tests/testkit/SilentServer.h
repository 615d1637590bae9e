// A TCP endpoint on 127.0.0.1 that takes connections and never answers: the
// system completes every connection (the socket listens) and holds what the
// client sends, and nothing is ever read or sent back. For the stall limit:
// an exchange with it can only end by the client's own time-out. Closed
// when the object goes. Made and used on one thread.
#pragma once

#include <QString>

#include <memory>

class QTcpServer;

namespace testkit {

class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return FPort; }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }

private:
    std::unique_ptr<QTcpServer> FListen;
    int FPort = 0;
};

} // namespace testkit
