#include "WireCodec.h"

#include "support/Compression.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>

#include <cmath>
#include <cstring>

namespace appserver {

bool IsMarked(std::string_view body)
{
    return body.size() >= kGzipMarker.size() && body.substr(0, kGzipMarker.size()) == kGzipMarker;
}

std::string PackMarked(std::string_view data)
{
    QByteArray packed = support::GZipCompress(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));
    std::string out(kGzipMarker);
    out.append(packed.constData(), static_cast<size_t>(packed.size()));
    return out;
}

bool LooksCompressible(std::string_view raw)
{
    // Byte entropy of a sample: packed or encrypted data is close to 8 bits
    // per byte and gains nothing from another deflate pass.
    std::string_view sample = raw.substr(0, 8192);
    if (sample.size() < 512)
        return true;
    unsigned counts[256] = {};
    for (unsigned char c : sample)
        ++counts[c];
    double entropy = 0, n = static_cast<double>(sample.size());
    for (unsigned c : counts)
        if (c)
            entropy -= (c / n) * std::log2(c / n);
    return entropy < 7.5;
}

std::string UnpackIfMarked(std::string_view body, size_t maxBytes)
{
    if (!IsMarked(body))
        return std::string(body);
    std::string_view gz = body.substr(kGzipMarker.size());
    QByteArray out;
    try {
        out = support::GZipDecompress(QByteArrayView(gz.data(), static_cast<qsizetype>(gz.size())),
                                      static_cast<qsizetype>(std::min<size_t>(maxBytes, size_t(INT64_MAX))));
    } catch (const support::EDataError& e) {
        throw EBadBody(e.what());
    }
    out = support::TrimTrailingControls(out);
    return out.toStdString();
}

void Base64Append(std::string& out, const unsigned char* data, size_t size)
{
    // Encoded straight into the reply text, in whole groups of three bytes
    // per block (the same text as one pass over the whole input).
    constexpr size_t kBlock = size_t(3) << 20;
    const size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    size_t written = 0;
    for (size_t pos = 0; pos < size; pos += kBlock) {
        const int len = static_cast<int>(std::min(kBlock, size - pos));
        written += static_cast<size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start + written), data + pos, len));
    }
    out.resize(start + written);
}

} // namespace appserver
