#include "testkit/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testkit {

SilentServer::SilentServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(FListen, 64) != 0
        || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    FPort = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (FListen >= 0)
        ::close(FListen);
}

} // namespace testkit
