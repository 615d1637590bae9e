#include "WireCodec.h"

#include "support/Compression.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define APPSERVER_BASE64_SSSE3 1
#endif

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

namespace {

constexpr size_t kEntropySample = 8192;

// c * log2(c) for every count a sample can give, worked out once.
struct TCountLogs {
    double Of[kEntropySample + 1];
    TCountLogs()
    {
        Of[0] = 0;
        for (size_t c = 1; c <= kEntropySample; ++c)
            Of[c] = static_cast<double>(c) * std::log2(static_cast<double>(c));
    }
};
const TCountLogs kCountLogs;

} // namespace

bool LooksCompressible(std::string_view raw)
{
    // Byte entropy of a sample: packed or encrypted data is close to 8 bits
    // per byte and gains nothing from another deflate pass.
    std::string_view sample = raw.substr(0, kEntropySample);
    if (sample.size() < 512)
        return true;
    // Four tables counted in turn, so that a run of one byte value does not
    // wait on its own count; then entropy = log2(n) - sum(c * log2(c)) / n.
    unsigned counts[4][256] = {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample.data());
    size_t i = 0;
    for (; i + 4 <= sample.size(); i += 4) {
        ++counts[0][bytes[i]];
        ++counts[1][bytes[i + 1]];
        ++counts[2][bytes[i + 2]];
        ++counts[3][bytes[i + 3]];
    }
    for (; i < sample.size(); ++i)
        ++counts[0][bytes[i]];
    double sum = 0;
    for (int b = 0; b < 256; ++b)
        sum += kCountLogs.Of[counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b]];
    const double n = static_cast<double>(sample.size());
    const double entropy = std::log2(n) - sum / n;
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

#ifdef APPSERVER_BASE64_SSSE3
// Twelve bytes at a time become sixteen characters in one vector register
// (SSSE3 byte shuffles); reads sixteen bytes per step, so it stops while at
// least sixteen are left. Returns the bytes consumed, a multiple of three.
__attribute__((target("ssse3"))) size_t EncodeBlocksSsse3(const unsigned char* data, size_t size, char* o)
{
    // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its group of three, so
    // that every sextet lies in one 16-bit half, then is moved to the low
    // bits of its own byte by the two multiplications.
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    // Added to a sextet, by its range: A-Z, a-z, 0-9, '+', '/'.
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    size_t i = 0;
    for (; i + 16 <= size; i += 12, o += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), spread);
        const __m128i high =
            _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
        const __m128i low =
            _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
        const __m128i sextets = _mm_or_si128(high, low);
        // The range of each sextet as an index into `offsets`: 0..51 -> 0
        // (13 below 26), 52..61 -> 1..10, 62 -> 11, 63 -> 12.
        __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sextets), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_add_epi8(sextets, _mm_shuffle_epi8(offsets, range)));
    }
    return i;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void Base64Append(std::string& out, const unsigned char* data, size_t size)
{
    static_assert(std::endian::native == std::endian::little, "the pair table is laid out for little-endian stores");
    // File parts are most of what the server sends: the bulk goes through
    // the vector coder where the processor has one; the rest six bytes at a
    // time, eight characters through four table look-ups, written in place.
    const size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
#ifdef APPSERVER_BASE64_SSSE3
    if (HasSsse3()) {
        i = EncodeBlocksSsse3(data, size, o);
        o += i / 3 * 4;
    }
#endif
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
