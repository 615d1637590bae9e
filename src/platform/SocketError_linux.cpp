// Linux: socket calls report errno codes. ECONNREFUSED is a refused
// connection, ECONNRESET a reset; ECONNABORTED and EPIPE (a write on a
// connection the peer has closed) an aborted one.
#include "platform/SocketError.h"

#include <cerrno>

namespace platform {

TSocketErrorKind SocketErrorKindOf(long code)
{
    switch (code) {
    case ECONNREFUSED:
        return TSocketErrorKind::ConnectionRefused;
    case ECONNRESET:
        return TSocketErrorKind::ConnectionReset;
    case ECONNABORTED:
    case EPIPE:
        return TSocketErrorKind::ConnectionAborted;
    default:
        return TSocketErrorKind::Other;
    }
}

} // namespace platform
