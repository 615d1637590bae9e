// What a failed socket call meant, for code that gets the system's own code
// of the failure from a library (curl's CURLINFO_OS_ERRNO) and must tell a
// refused connection from a lost one without knowing the system's codes.
//
// Thread: any. Raises nothing.
#pragma once

namespace platform {

enum class TSocketErrorKind {
    Other, // any other failure, or no failure (code 0)
    ConnectionRefused, // nobody listens at the address
    ConnectionReset, // the peer reset the connection
    ConnectionAborted, // the connection was ended while in use (this side, or a write after the peer closed)
};

// code: the system's code of a failed socket call, as the library reported it.
TSocketErrorKind SocketErrorKindOf(long code);

} // namespace platform
