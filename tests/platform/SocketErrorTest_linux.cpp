// Linux: socket calls fail with errno codes.
#include "platform/SocketError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using platform::TSocketErrorKind;

// Every entry is checked, so all four connection codes and each sample of Other must come out as
// listed.
TEST(SocketErrorLinux, RefusedResetAndAbortedConnectionsByTheirCodes)
{
    const std::pair<long, TSocketErrorKind> cases[] = {
        {ECONNREFUSED, TSocketErrorKind::ConnectionRefused},
        {ECONNRESET, TSocketErrorKind::ConnectionReset},
        {ECONNABORTED, TSocketErrorKind::ConnectionAborted},
        {EPIPE, TSocketErrorKind::ConnectionAborted},
        {0, TSocketErrorKind::Other},
        {ETIMEDOUT, TSocketErrorKind::Other},
        {EHOSTUNREACH, TSocketErrorKind::Other},
        {10061, TSocketErrorKind::Other}, // a Winsock number means nothing here
    };
    // Streaming the code into each expectation names the failing entry, since the pairs carry no
    // label of their own.
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(platform::SocketErrorKindOf(code), kind) << code;
}

} // namespace
