#include "WireCodec.h"

#include "support/Compression.h"

#include <algorithm>
#include <bit>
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

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit group, as they lie in memory.
struct TBase64Pairs {
    uint16_t Of[4096];
    TBase64Pairs()
    {
        for (int i = 0; i < 4096; ++i) {
            const char pair[2] = {kBase64Alphabet[i >> 6], kBase64Alphabet[i & 63]};
            std::memcpy(&Of[i], pair, 2);
        }
    }
};
const TBase64Pairs kBase64Pairs;

} // namespace

void Base64Append(std::string& out, const unsigned char* data, size_t size)
{
    static_assert(std::endian::native == std::endian::little, "the pair table is laid out for little-endian stores");
    // File parts are most of what the server sends: six bytes at a time
    // become eight characters through four table look-ups, written in place.
    const size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    for (; i + 8 <= size; i += 6) {
        uint64_t v;
        std::memcpy(&v, data + i, 8);
        v = __builtin_bswap64(v); // the first byte in the top bits
        const uint64_t chars = uint64_t(kBase64Pairs.Of[(v >> 52) & 4095])
            | uint64_t(kBase64Pairs.Of[(v >> 40) & 4095]) << 16 | uint64_t(kBase64Pairs.Of[(v >> 28) & 4095]) << 32
            | uint64_t(kBase64Pairs.Of[(v >> 16) & 4095]) << 48;
        std::memcpy(o, &chars, 8);
        o += 8;
    }
    for (; i + 3 <= size; i += 3, o += 4) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        std::memcpy(o, &kBase64Pairs.Of[v >> 12], 2);
        std::memcpy(o + 2, &kBase64Pairs.Of[v & 4095], 2);
    }
    if (size - i == 1) {
        const uint32_t v = uint32_t(data[i]) << 16;
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (size - i == 2) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = kBase64Alphabet[(v >> 6) & 63];
        o[3] = '=';
    }
}

} // namespace appserver
