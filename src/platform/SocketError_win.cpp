// Windows: socket calls report Winsock codes (WSAGetLastError), which curl
// hands on as its OS error. WSAECONNREFUSED is a refused connection,
// WSAECONNRESET a reset; WSAECONNABORTED (the connection ended by this
// side, or a write after the peer closed) and WSAESHUTDOWN (a write after
// the socket was shut down) an aborted one.
#include "platform/SocketError.h"

#include <winsock2.h>

namespace platform {

TSocketErrorKind SocketErrorKindOf(long code)
{
    switch (code) {
    case WSAECONNREFUSED:
        return TSocketErrorKind::ConnectionRefused;
    case WSAECONNRESET:
        return TSocketErrorKind::ConnectionReset;
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
        return TSocketErrorKind::ConnectionAborted;
    default:
        return TSocketErrorKind::Other;
    }
}

} // namespace platform
