/*
 * Serves on a thread that owns its QTcpServer. The constructor waits on a promise for the bound
 * port, and the destructor sets FStop and joins the thread.
 */
#include "testkit/RawReplyServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>

namespace testkit {

RawReplyServer::RawReplyServer(QByteArray reply) : FReply(std::move(reply))
{
    std::promise<int> port;
    std::future<int> listening = port.get_future();
    FThread = std::thread([this, &port] {
        // The listening socket belongs to the serving thread.
        QTcpServer server;
        // The port is 0 when listening fails; the thread then ends at once.
        port.set_value(server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0);
        if (server.isListening())
            Serve(server);
    });
    FPort = listening.get();
}

RawReplyServer::~RawReplyServer()
{
    FStop = true;
    FThread.join();
}

void RawReplyServer::Serve(QTcpServer& server)
{
    while (!FStop) {
        // The 50 ms wait bounds how long the destructor waits for FStop to be seen.
        if (!server.waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
        if (!client)
            continue;
        // The request: headers, then as many body bytes as they announce.
        QByteArray request;
        qsizetype needed = -1;
        while (needed < 0 || request.size() < needed) {
            // Two seconds of silence end the read, and the reply goes out anyway.
            if (client->bytesAvailable() == 0 && !client->waitForReadyRead(2000))
                break;
            request.append(client->readAll());
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (needed < 0 && end >= 0) {
                qsizetype length = 0;
                const qsizetype at = request.toLower().indexOf("content-length:");
                if (at >= 0 && at < end)
                    length = request.mid(at + 15, request.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // Headers ending at index 60 with Content-Length: 10 need 60 + 4 + 10 = 74 bytes.
                // The header is matched case-insensitively, and only before the blank line.
                needed = end + 4 + length;
            }
        }
        client->write(FReply);
        // Drains the write before disconnecting, so the whole reply leaves before the close.
        while (client->bytesToWrite() > 0 && client->waitForBytesWritten(2000)) {
        }
        client->disconnectFromHost();
        if (client->state() != QAbstractSocket::UnconnectedState)
            client->waitForDisconnected(2000);
    }
}

} // namespace testkit
