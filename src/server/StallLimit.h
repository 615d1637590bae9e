// The stall limit: the longest time an exchange with the application server
// may go without receiving a byte before it is given up as a lost
// connection, so that an unattended update can never hang for good. One
// process-wide value, 300 s unless the connection settings say otherwise
// (key "StallTimeout" of section "HTTP", in seconds; read when an HTTP or a
// CORBA transport is made from the settings).
//
// Both HTTP libraries end a stalled exchange with their "cannot connect"
// error, which the transport turns into the lost-connection ENError (code
// E_ABORT). Over CORBA the limit becomes the ORB's call time-out: a whole
// call, not the silence within it, is bounded there, which is the same for
// the requests and replies of this program (each arrives in one piece).
// Thread-safe.
#pragma once

#include <QString>

#include <cstdint>

namespace server {

inline constexpr int64_t DefaultStallLimitMs = 300 * 1000;

int64_t StallLimitMs();
// 0 or less restores the default.
void SetStallLimitMs(int64_t ms);
// A settings value in seconds (a decimal number, fractions allowed); an
// empty or unreadable text leaves the limit as it is.
void SetStallLimitText(const QString& seconds);

// "The server sent nothing for N s", the cause named in the lost-connection
// error of a stalled exchange.
QString StallText();

} // namespace server
