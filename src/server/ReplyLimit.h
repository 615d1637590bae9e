// The most a server can make the client hold of one reply: the body as it
// arrives, the buffer reserved from its Content-Length, and the body after a
// "gzipv2" unpacking. One process-wide value, 256 MiB unless the connection
// settings say otherwise (key "MaxReplySize" of section "HTTP", in bytes,
// applied when an HTTP transport is made from them).
//
// A reply past it fails with ReplyTooLargeError: ENError "Ответ сервера
// приложений превышает допустимый размер (N байт)." with code -1, raised by
// the library that reads it (its own error category is not involved).
// Thread-safe.
#pragma once

#include "errors/ENError.h"

#include <QtGlobal>

namespace server {

inline constexpr qint64 DefaultMaxReplyBytes = qint64(256) << 20;

qint64 MaxReplyBytes();
// 0 or less restores the default.
void SetMaxReplyBytes(qint64 bytes);

errors::ENError ReplyTooLargeError();

// A "gzipv2" body (marker included) unpacked within the bound, trailing
// control characters trimmed: past the bound, ReplyTooLargeError; damaged
// data, the unpacker's support::EDataError.
QByteArray UnpackWithinReplyLimit(const QByteArray& body);

// Unpacks data in place when it starts with the "gzipv2" marker, within the
// bound; other data stays as it is.
void DecompressIfMarkedWithinReplyLimit(QByteArray& data);

} // namespace server
