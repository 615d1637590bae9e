// A TCP server on 127.0.0.1 that answers every connection with the same raw
// bytes after reading the request (headers and a Content-Length body), then
// closes the connection: for replies no real HTTP server would send (a body
// cut off after the headers, a false Content-Length). Serves on its own
// thread until the object goes.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

class QTcpServer;

namespace testkit {

class RawReplyServer {
public:
    explicit RawReplyServer(QByteArray reply);
    ~RawReplyServer();
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }

private:
    void Serve(QTcpServer& server);

    QByteArray FReply;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace testkit
