#include "testkit/RawReplyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit {

RawReplyServer::RawReplyServer(QByteArray reply) : FReply(std::move(reply))
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(FListen, 16);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

RawReplyServer::~RawReplyServer()
{
    FStop = true;
    FThread.join();
    ::close(FListen);
}

void RawReplyServer::Serve()
{
    while (!FStop) {
        pollfd wait{FListen, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0)
            continue;
        // The request: headers, then as many body bytes as they announce.
        QByteArray request;
        char buffer[4096];
        qsizetype needed = -1;
        while (needed < 0 || request.size() < needed) {
            pollfd in{client, POLLIN, 0};
            if (::poll(&in, 1, 2000) <= 0)
                break;
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (needed < 0 && end >= 0) {
                qsizetype length = 0;
                const qsizetype at = request.toLower().indexOf("content-length:");
                if (at >= 0 && at < end)
                    length = request.mid(at + 15, request.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                needed = end + 4 + length;
            }
        }
        for (qsizetype sent = 0; sent < FReply.size();) {
            const ssize_t n = ::send(client, FReply.constData() + sent, size_t(FReply.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }
}

} // namespace testkit
