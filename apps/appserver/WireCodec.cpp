#include "WireCodec.h"

#include "support/Base64.h"
#include "support/Compression.h"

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
    QByteArray text = support::Base64Encode(QByteArrayView(data, static_cast<qsizetype>(size)));
    out.append(text.constData(), static_cast<size_t>(text.size()));
}

} // namespace appserver
