/*
 * Writes and reads single gzip members around zlib's raw deflate streams, with the gzip header and
 * trailer built and checked here rather than by zlib. AppendGZip writes a fixed header, deflates
 * the input in chunks straight into the spare capacity of the output array, then appends the
 * CRC-32 and length; GZipCompress and CompressIfLarge both go through it, the latter after the
 * marker. GZipDecompress locates the deflate data with SkipHeader, sizes its output from
 * OutputHint, inflates until the stream ends and checks the trailer against the bytes produced.
 * DecompressIfMarked and ReadStreamDecompressing route marked bodies through it and trim trailing
 * control bytes.
 */
#include "support/Compression.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace support {

namespace {

constexpr uint8_t GZipId1 = 0x1F;
constexpr uint8_t GZipId2 = 0x8B;
constexpr uint8_t MethodDeflate = 8;
constexpr uint8_t FlagHeaderCrc = 0x02;
constexpr uint8_t FlagExtra = 0x04;
constexpr uint8_t FlagName = 0x08;
constexpr uint8_t FlagComment = 0x10;
constexpr uint8_t FlagsReserved = 0xE0;
constexpr qsizetype HeaderSize = 10;
constexpr qsizetype TrailerSize = 8;
// Deflate cannot expand more than about 1032:1; a length hint beyond that
// (or beyond this cap) is not used to reserve memory.
constexpr uint64_t MaxInflateRatio = 1032;
// The reservation hint is also capped at 1 GiB, whatever the ratio allows.
constexpr uint64_t MaxReserveHint = uint64_t(1) << 30;
// The smallest growth step of an output array, and the smallest first reservation when
// decompressing.
constexpr qsizetype MinOutputChunk = 64 * 1024;

[[noreturn]] void RaiseDataError(const char* detail)
{
    throw EDataError(QStringLiteral("data error: ") + QString::fromLatin1(detail));
}

// Least significant byte first: 0x12345678 is written as 78 56 34 12.
void PutLE32(char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

// Reads from the last byte down, so 78 56 34 12 gives back 0x12345678; the inverse of PutLE32.
uint32_t GetLE32(const char* p)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(p[i]);
    return value;
}

// zlib's avail_in and avail_out are uInt; capping at UINT_MAX lets inputs above 4 GiB pass through
// the loops in several rounds.
uInt ChunkOf(size_t remaining) { return uInt(std::min<size_t>(remaining, UINT_MAX)); }

struct DeflateStream {
    z_stream Z{};
    DeflateStream()
    {
        // Negative window bits select raw deflate with no zlib wrapper, because the gzip header
        // and trailer are written by hand; an init failure is raised as std::bad_alloc.
        if (deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    // Frees zlib's state on every exit, including exceptions thrown while the output array grows.
    ~DeflateStream() { deflateEnd(&Z); }
};

struct InflateStream {
    z_stream Z{};
    InflateStream()
    {
        if (inflateInit2(&Z, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~InflateStream() { inflateEnd(&Z); }
};

// Appends one gzip member holding data to out.
void AppendGZip(QByteArray& out, QByteArrayView data)
{
    const qsizetype start = out.size();
    DeflateStream stream;
    const size_t bound = deflateBound(&stream.Z, uLong(data.size()));
    // Reserving deflateBound up front usually lets the whole member fit without the growth step
    // below.
    out.reserve(start + HeaderSize + qsizetype(bound) + TrailerSize + 64);

    static const char header[HeaderSize] = {char(GZipId1), char(GZipId2), char(MethodDeflate), 0, 0, 0, 0, 0, 0, 0};
    out.append(header, HeaderSize);

    auto* next = reinterpret_cast<const Bytef*>(data.data());
    size_t remaining = size_t(data.size());
    int rc = Z_OK;
    do {
        stream.Z.next_in = const_cast<Bytef*>(next);
        stream.Z.avail_in = ChunkOf(remaining);
        const uInt given = stream.Z.avail_in;
        // Z_FINISH is passed only with the last chunk of input; earlier chunks use Z_NO_FLUSH.
        const int flush = remaining == given ? Z_FINISH : Z_NO_FLUSH;
        do {
            qsizetype used = out.size();
            if (out.capacity() - used < 1024)
                out.reserve(out.capacity() + std::max<qsizetype>(out.capacity() / 2, MinOutputChunk));
            const size_t room = size_t(out.capacity() - used);
            // deflate writes into bytes the array owns; the resize after the call shrinks it back
            // to what was produced.
            out.resize(out.capacity());
            stream.Z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            stream.Z.avail_out = ChunkOf(room);
            const uInt before = stream.Z.avail_out;
            rc = deflate(&stream.Z, flush);
            out.resize(used + qsizetype(before - stream.Z.avail_out));
            if (rc == Z_STREAM_ERROR)
                throw std::bad_alloc();
        } while (stream.Z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        next += given - stream.Z.avail_in;
        remaining -= given - stream.Z.avail_in;
    } while (rc != Z_STREAM_END);

    char trailer[TrailerSize];
    // The CRC covers the whole input at once, however it was chunked; the length is stored modulo
    // 2^32, so a 5 GiB input records 1 GiB.
    PutLE32(trailer, uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), size_t(data.size()))));
    PutLE32(trailer + 4, uint32_t(uint64_t(data.size()) & 0xFFFFFFFFu));
    out.append(trailer, TrailerSize);
}

// Offset of the deflate data after the member's header.
qsizetype SkipHeader(QByteArrayView data)
{
    if (data.size() < HeaderSize)
        RaiseDataError("gzip header too short");
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    if (p[0] != GZipId1 || p[1] != GZipId2)
        RaiseDataError("not a gzip member");
    if (p[2] != MethodDeflate)
        RaiseDataError("unknown compression method");
    const uint8_t flags = p[3];
    if (flags & FlagsReserved)
        RaiseDataError("reserved gzip flags set");

    qsizetype pos = HeaderSize;
    const qsizetype size = data.size();
    if (flags & FlagExtra) {
        if (size - pos < 2)
            RaiseDataError("truncated gzip header");
        // The extra field's length is two little-endian bytes, skipped together with the field.
        const qsizetype extra = p[pos] | (qsizetype(p[pos + 1]) << 8);
        pos += 2;
        if (size - pos < extra)
            RaiseDataError("truncated gzip header");
        pos += extra;
    }
    for (uint8_t flag : {FlagName, FlagComment}) {
        if (!(flags & flag))
            continue;
        // Name and comment end in a zero byte; without one pos moves to the end, which
        // GZipDecompress then reports as "no compressed data".
        const void* zero = std::memchr(p + pos, 0, size_t(size - pos));
        pos = zero ? (static_cast<const uint8_t*>(zero) - p) + 1 : size;
    }
    // The header CRC is skipped, not checked.
    if (flags & FlagHeaderCrc)
        pos = std::min(pos + 2, size);
    return pos;
}

// Memory to reserve for the output, from the length field that ends data if
// data ends with the trailer; 0 when implausible.
qsizetype OutputHint(QByteArrayView data, qsizetype deflateStart)
{
    const qsizetype compressed = data.size() - deflateStart;
    if (compressed < TrailerSize)
        return 0;
    const uint64_t length = GetLE32(data.data() + data.size() - 4);
    // With 100 compressed bytes the hint may be up to 103200; a length field of 1000000 gives 0,
    // so nothing is reserved from it.
    const uint64_t plausible = std::min<uint64_t>(uint64_t(compressed) * MaxInflateRatio, MaxReserveHint);
    return length <= plausible ? qsizetype(length) : 0;
}

} // namespace

QByteArray GZipCompress(QByteArrayView data)
{
    QByteArray out;
    AppendGZip(out, data);
    return out;
}

QByteArray GZipDecompress(QByteArrayView data, qsizetype maxOutput)
{
    const qsizetype start = SkipHeader(data);
    if (start >= data.size())
        RaiseDataError("no compressed data");

    QByteArray out;
    // One byte beyond the expected length leaves room after the last byte; with a limit, maxOutput
    // + 1 bytes are enough to see it passed.
    qsizetype hint = std::max<qsizetype>(OutputHint(data, start) + 1, MinOutputChunk);
    if (maxOutput >= 0)
        hint = std::min<qsizetype>(hint, maxOutput + 1);
    out.reserve(hint);

    InflateStream stream;
    auto* next = reinterpret_cast<const Bytef*>(data.data() + start);
    size_t remaining = size_t(data.size() - start);
    for (;;) {
        stream.Z.next_in = const_cast<Bytef*>(next);
        stream.Z.avail_in = ChunkOf(remaining);
        const uInt given = stream.Z.avail_in;

        qsizetype used = out.size();
        if (out.capacity() - used < 1024)
            out.reserve(out.capacity() + std::max<qsizetype>(out.capacity(), MinOutputChunk));
        const size_t room = size_t(out.capacity() - used);
        out.resize(out.capacity());
        stream.Z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.Z.avail_out = ChunkOf(room);
        const uInt before = stream.Z.avail_out;
        const int rc = inflate(&stream.Z, Z_NO_FLUSH);
        out.resize(used + qsizetype(before - stream.Z.avail_out));
        next += given - stream.Z.avail_in;
        remaining -= given - stream.Z.avail_in;

        // Checked after every inflate call, so an oversized body is rejected before the array
        // grows further.
        if (maxOutput >= 0 && out.size() > maxOutput)
            RaiseDataError("uncompressed data exceeds the limit");
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
            RaiseDataError("invalid compressed data");
        // Z_OK or Z_BUF_ERROR: no progress possible only when the input ran out.
        if (remaining == 0 && stream.Z.avail_out != 0)
            RaiseDataError("compressed data truncated");
    }

    // next now points just past the deflate data; the trailer follows it and any bytes after it
    // are ignored.
    if (remaining < size_t(TrailerSize))
        RaiseDataError("gzip trailer truncated");
    const char* trailer = reinterpret_cast<const char*>(next);
    const uint32_t crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(out.constData()), size_t(out.size())));
    if (GetLE32(trailer) != crc)
        RaiseDataError("CRC mismatch");
    if (GetLE32(trailer + 4) != uint32_t(uint64_t(out.size()) & 0xFFFFFFFFu))
        RaiseDataError("length mismatch");
    return out;
}

void CompressIfLarge(QByteArray& data)
{
    // A body of exactly 8192 bytes stays as it is.
    if (data.size() <= CompressThreshold)
        return;
    QByteArray out;
    out.reserve(CompressedMarkerSize + data.size() / 2);
    out.append(CompressedMarker, CompressedMarkerSize);
    AppendGZip(out, data);
    data = std::move(out);
}

// Length without trailing bytes below 33: "ab \r\n" gives 2.
static qsizetype TrimmedLength(QByteArrayView data)
{
    qsizetype n = data.size();
    while (n > 0 && uint8_t(data[n - 1]) < 33)
        --n;
    return n;
}

static bool IsMarked(QByteArrayView data)
{
    return data.size() >= CompressedMarkerSize && std::memcmp(data.data(), CompressedMarker, CompressedMarkerSize) == 0;
}

void DecompressIfMarked(QByteArray& data)
{
    if (!IsMarked(data))
        return;
    QByteArray out = GZipDecompress(QByteArrayView(data).sliced(CompressedMarkerSize));
    // Only unpacked bodies are trimmed; unmarked data is returned as read.
    out.truncate(TrimmedLength(out));
    data = std::move(out);
}

QByteArray TrimTrailingControls(const QByteArray& data) { return data.left(TrimmedLength(data)); }

QByteArray ReadStreamDecompressing(QIODevice& device)
{
    // A random-access device is rewound first; a sequential one is read from where it stands.
    if (!device.isSequential())
        device.seek(0);
    QByteArray data = device.readAll();
    DecompressIfMarked(data);
    return data;
}

} // namespace support
