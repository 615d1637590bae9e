/*
 * Returns "ver3:" followed by the MD5 digest of the text's ANSI code-page bytes as 32 uppercase
 * hex digits. Raises errors::Exception when the digest cannot be computed.
 */
#include "startup/HashPassword.h"

#include "errors/Exception.h"
#include "platform/CodePage.h"

#include <openssl/evp.h>

namespace startup {

QString HashPassword(const QString& text)
{
    const QByteArray bytes = platform::ToAnsiCodePage(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_md5(), nullptr) != 1)
        throw errors::Exception(QStringLiteral("MD5 digest is not available"));
    return QStringLiteral("ver3:") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex().toUpper());
}

} // namespace startup
