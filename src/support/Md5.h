// MD5 digests as the server protocol writes them: 32 lower-case hexadecimal
// digits (callers upper-case where their format asks for it). OpenSSL's
// digest; pure functions, thread-safe. Raises errors::Exception only when
// the digest is not available in the crypto library.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace support {

QByteArray Md5Hex(QByteArrayView data);

} // namespace support
