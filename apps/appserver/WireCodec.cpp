#include "WireCodec.h"

#include "support/Base64.h"
#include "support/Compression.h"

#include <zlib.h>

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
    if (sample.size() < 512) return true;
    unsigned counts[256] = {};
    for (unsigned char c : sample) ++counts[c];
    double entropy = 0, n = static_cast<double>(sample.size());
    for (unsigned c : counts)
        if (c) entropy -= (c / n) * std::log2(c / n);
    return entropy < 7.5;
}

std::string UnpackIfMarked(std::string_view body, size_t maxBytes)
{
    if (!IsMarked(body)) return std::string(body);
    std::string_view gz = body.substr(kGzipMarker.size());
    const auto* p = reinterpret_cast<const unsigned char*>(gz.data());
    size_t n = gz.size(), pos = 10;
    if (n < 10 || p[0] != 0x1F || p[1] != 0x8B || p[2] != 8 || (p[3] & 0xE0)) throw EBadBody("bad gzip header");
    unsigned flags = p[3];
    if (flags & 4) {
        if (pos + 2 > n) throw EBadBody("bad gzip header");
        pos += 2 + (p[pos] | (p[pos + 1] << 8));
    }
    for (unsigned bit : {8u, 16u})
        if (flags & bit) {
            while (pos < n && p[pos]) ++pos;
            ++pos;
        }
    if (flags & 2) pos += 2;
    if (pos >= n) throw EBadBody("gzip stream without data");

    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    std::string out;
    zs.next_in = const_cast<Bytef*>(p + pos);
    zs.avail_in = static_cast<uInt>(n - pos);
    int rc = Z_OK;
    char buf[65536];
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw EBadBody("damaged gzip data");
        }
        size_t got = sizeof buf - zs.avail_out;
        if (out.size() + got > maxBytes) {
            inflateEnd(&zs);
            throw EBadBody("unpacked body too large");
        }
        out.append(buf, got);
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw EBadBody("truncated gzip data");
        }
    }
    size_t used = (n - pos) - zs.avail_in;
    inflateEnd(&zs);
    size_t trailer = pos + used;
    if (trailer + 8 > n) throw EBadBody("gzip trailer missing");
    uint32_t crc = p[trailer] | (p[trailer + 1] << 8) | (p[trailer + 2] << 16) | (uint32_t(p[trailer + 3]) << 24);
    uint32_t len = p[trailer + 4] | (p[trailer + 5] << 8) | (p[trailer + 6] << 16) | (uint32_t(p[trailer + 7]) << 24);
    uint32_t actual = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    if (crc != actual || len != static_cast<uint32_t>(out.size())) throw EBadBody("gzip checksum mismatch");
    while (!out.empty() && static_cast<unsigned char>(out.back()) < 0x21) out.pop_back();
    return out;
}

void Base64Append(std::string& out, const unsigned char* data, size_t size)
{
    QByteArray text = support::Base64Encode(QByteArrayView(data, static_cast<qsizetype>(size)));
    out.append(text.constData(), static_cast<size_t>(text.size()));
}

} // namespace appserver
