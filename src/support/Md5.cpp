/*
 * Computes the digest in one EVP_Digest call and hex-encodes the number of bytes it reports, 16
 * for MD5, giving 32 lower-case digits.
 */
#include "support/Md5.h"

#include "platform/Exception.h"

#include <openssl/evp.h>

namespace support {

QByteArray Md5Hex(QByteArrayView data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), size_t(data.size()), digest, &length, EVP_md5(), nullptr) != 1)
        throw errors::Exception(QStringLiteral("MD5 digest is not available"));
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

} // namespace support
