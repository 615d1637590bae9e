#include "support/Base64.h"

#include "platform/PlatformErrors.h"

#include <openssl/evp.h>

#include <cstring>

namespace support {

namespace {

// Block sizes handed to OpenSSL (its lengths are int): whole groups only.
constexpr qsizetype EncodeChunk = qsizetype(3) << 28; // input bytes
constexpr qsizetype DecodeChunk = qsizetype(4) << 28; // input characters

[[noreturn]] void RaiseInvalid() { throw errors::EConvertError(QStringLiteral("Invalid base64 text")); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes text made only of complete, padded groups; false when OpenSSL
// rejects a character or padding is misplaced.
bool DecodeGroups(QByteArrayView text, QByteArray& out)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return false;
    if (n == 0) {
        out.resize(0);
        return true;
    }
    // Padding: at most two "=", only at the very end.
    qsizetype padding = 0;
    if (const void* eq = std::memchr(text.data(), '=', size_t(n))) {
        const qsizetype at = static_cast<const char*>(eq) - text.data();
        if (at < n - 2)
            return false;
        padding = n - at;
        if (padding == 2 && text[n - 1] != '=')
            return false;
    }
    out.resize(n / 4 * 3);
    qsizetype written = 0;
    for (qsizetype pos = 0; pos < n; pos += DecodeChunk) {
        const int len = int(std::min(DecodeChunk, n - pos));
        // OpenSSL trims surrounding white space itself; none is left here.
        const int rc = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                       reinterpret_cast<const unsigned char*>(text.data() + pos), len);
        if (rc < 0 || rc != len / 4 * 3)
            return false;
        written += rc;
    }
    out.resize(written - padding);
    return true;
}

} // namespace

QByteArray Base64Encode(QByteArrayView data)
{
    const qsizetype n = data.size();
    QByteArray out((n + 2) / 3 * 4, Qt::Uninitialized);
    qsizetype written = 0;
    for (qsizetype pos = 0; pos < n; pos += EncodeChunk) {
        const int len = int(std::min(EncodeChunk, n - pos));
        written += EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                   reinterpret_cast<const unsigned char*>(data.data() + pos), len);
    }
    out.resize(written);
    return out;
}

QByteArray Base64Decode(QByteArrayView text)
{
    QByteArray out;
    Base64Decode(text, out);
    return out;
}

void Base64Decode(QByteArrayView text, QByteArray& out)
{
    // Fast path: one clean block, possibly with white space around it.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    if (DecodeGroups(text.sliced(begin, end - begin), out))
        return;

    // Slow path: white space inside, or padding left out.
    QByteArray compact;
    compact.reserve(end - begin + 2);
    for (qsizetype i = begin; i < end; ++i)
        if (!IsSpace(text[i]))
            compact.append(text[i]);
    switch (compact.size() % 4) {
    case 1:
        RaiseInvalid();
    case 2:
        compact.append("==", 2);
        break;
    case 3:
        compact.append('=');
        break;
    default:
        break;
    }
    if (!DecodeGroups(compact, out))
        RaiseInvalid();
}

} // namespace support
