/*
 * Tests single-member gzip writing and reading and the "gzipv2" marker used for large bodies. The
 * written member is checked byte by byte against zlib's raw deflate with the same settings;
 * reading must accept every optional header field and files from the gzip tool, ignore bytes after
 * the first member, honour an output limit, and raise EDataError on any damage. The body helpers
 * compress only above 8192 bytes, trim trailing control bytes after decompressing, and leave text
 * without the full marker alone.
 */
#include "support/Compression.h"

#include "testkit/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "testkit/RandomBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using testkit::RandomBytes;

using support::EDataError;

// Five inputs: empty, one byte, repetitive UTF-8 text, 300000 seeded random bytes, and 3 << 20 =
// 3145728 bytes of 'z' for any other index.
QByteArray Samples(int index)
{
    switch (index) {
    case 0:
        return {};
    case 1:
        return QByteArray("a");
    case 2:
        return QByteArray("Привет, gzip!\r\n").repeated(1000);
    case 3:
        return RandomBytes(300000, 7);
    default:
        return QByteArray(3 << 20, 'z');
    }
}

// The loop runs from the highest byte down, so the bytes 01 02 03 04 at "at" give 0x04030201.
quint32 LE32(const QByteArray& data, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(data[at + i]);
    return v;
}

TEST(GZip, WrittenMemberLayoutAndRoundTrip)
{
    for (int i = 0; i < 5; ++i) {
        const QByteArray input = Samples(i);
        const QByteArray member = support::GZipCompress(input);
        // 18 bytes is the least a member can have: a 10-byte header and an 8-byte trailer.
        ASSERT_GE(member.size(), 18);
        // The header is the same ten bytes for every input, with no optional fields flagged.
        EXPECT_EQ(member.left(10), QByteArray::fromHex("1f8b0800000000000000")) << i;
        // The trailer holds the CRC-32 of the input and then its length, both little-endian.
        EXPECT_EQ(LE32(member, member.size() - 8),
                  crc32(0, reinterpret_cast<const Bytef*>(input.constData()), uInt(input.size())))
            << i;
        EXPECT_EQ(LE32(member, member.size() - 4), quint32(input.size())) << i;

        // The deflate data is exactly what zlib writes with the agreed parameters.
        z_stream z{};
        // A negative window size asks zlib for raw deflate data with no zlib header or checksum,
        // which is what a gzip member wraps.
        ASSERT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound gives room enough for a single Z_FINISH call, so deflate must return
        // Z_STREAM_END on the first try.
        QByteArray raw(qsizetype(deflateBound(&z, uLong(input.size()))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z.avail_in = uInt(input.size());
        z.next_out = reinterpret_cast<Bytef*>(raw.data());
        z.avail_out = uInt(raw.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        raw.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        // The slice skips the 10-byte header and leaves out the 8-byte trailer.
        EXPECT_EQ(member.mid(10, member.size() - 18), raw) << i;

        const QByteArray back = support::GZipDecompress(member);
        EXPECT_EQ(back.size(), input.size());
        EXPECT_TRUE(back == input) << i;
    }
}

// Runs the gzip program.
TEST(GZipLinuxOnlyTest, ReadsMemberOfTheGzipToolWithFileName)
{
    testkit::TempDir dir;
    const QByteArray input = QByteArray("line of text\n").repeated(5000);
    const QString path = dir.Write(QStringLiteral("named source.txt"), input);
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-N"), path});
    ASSERT_TRUE(gzip.waitForFinished(30000));
    ASSERT_EQ(gzip.exitCode(), 0);
    const QByteArray member = gzip.readAllStandardOutput();
    // With -N the tool stores the file name, so flag bit 0x08 is set and the reader must skip the
    // name.
    ASSERT_TRUE(quint8(member[3]) & 0x08) << "file name flag";
    EXPECT_EQ(support::GZipDecompress(member), input);
}

TEST(GZip, HonoursEveryHeaderFieldAndIgnoresTrailingBytes)
{
    const QByteArray input("header fields");
    const QByteArray plain = support::GZipCompress(input);
    QByteArray member = plain.left(10);
    // All five optional flag bits are set, and the fields follow in the order the reader must skip
    // them: extra, name, comment, header CRC.
    member[3] = char(0x02 | 0x04 | 0x08 | 0x10 | 0x01);
    // The extra length is two little-endian bytes, 0x0005, followed by the five bytes it counts.
    member += QByteArray::fromHex("0500") + "extra"; // FEXTRA, 5 bytes
    member += QByteArray("name.txt", 9); // FNAME with its zero
    member += QByteArray("a comment", 10); // FCOMMENT with its zero
    member += QByteArray::fromHex("abcd"); // FHCRC (not checked)
    member += plain.mid(10);
    EXPECT_EQ(support::GZipDecompress(member), input);
    EXPECT_EQ(support::GZipDecompress(member + "garbage after the member"), input);
    // Only the first member is read: a second member, like plain garbage, is ignored.
    EXPECT_EQ(support::GZipDecompress(plain + plain), input);
}

TEST(GZip, DamagedDataRaisesDataError)
{
    const QByteArray input = RandomBytes(4000, 3) + QByteArray(4000, 'x');
    const QByteArray good = support::GZipCompress(input);
    auto flipped = [&](qsizetype at) {
        QByteArray b = good;
        b[at] = char(b[at] ^ 0x5A);
        return b;
    };
    auto withFlags = [&](char flags) {
        QByteArray b = good;
        b[3] = flags;
        return b;
    };
    struct Case {
        const char* what;
        QByteArray data;
    };
    // "extra longer than data" sets flag 0x04 and claims 0xffff extra bytes, but only two follow.
    // "name runs to the end" has no closing zero. The flipped offsets hit the magic, the method
    // byte, the middle of the deflate data, the first CRC byte and the last length byte.
    const Case cases[] = {
        {"empty", {}},
        {"short header", good.left(9)},
        {"header only", good.left(10)},
        {"bad magic 1", flipped(0)},
        {"bad magic 2", flipped(1)},
        {"method not deflate", flipped(2)},
        {"reserved flag", withFlags(char(0x20))},
        {"name runs to the end", withFlags(char(0x08)).left(10) + "name"},
        {"extra longer than data", good.left(3) + char(0x04) + good.mid(4, 6) + QByteArray::fromHex("ffff") + "ab"},
        {"deflate data damaged", flipped(good.size() / 2)},
        {"crc damaged", flipped(good.size() - 8)},
        {"length damaged", flipped(good.size() - 1)},
        {"trailer truncated", good.left(good.size() - 3)},
        {"no trailer", good.left(good.size() - 8)},
        {"deflate data truncated", good.left(good.size() / 2)},
    };
    for (const Case& c : cases)
        EXPECT_THROW(support::GZipDecompress(c.data), EDataError) << c.what;
}

TEST(GZip, OutputLimitStopsAnExpandingMember)
{
    // 8 MiB of zeros pack into a few kilobytes: a bomb for a peer that trusts it.
    const QByteArray input(8 << 20, '\0');
    const QByteArray member = support::GZipCompress(input);
    EXPECT_EQ(support::GZipDecompress(member, input.size()), input);
    // The limit is the most output allowed: exactly the input size passes, one byte less raises.
    EXPECT_THROW(support::GZipDecompress(member, input.size() - 1), EDataError);
    EXPECT_THROW(support::GZipDecompress(member, 1 << 20), EDataError);
}

TEST(CompressedBody, CompressesAboveThreshold)
{
    // 8192 bytes is still left as is, so the threshold is "more than 8192".
    for (qsizetype size : {qsizetype(0), qsizetype(100), qsizetype(8192)}) {
        QByteArray body(size, 'q');
        support::CompressIfLarge(body);
        EXPECT_EQ(body, QByteArray(size, 'q')) << size;
    }
    // The line is 17 bytes, and 17·482 = 8194, cut to 8193: one byte past the threshold.
    const QByteArray large = QByteArray("<TASK name=\"x\"/>\n").repeated(482).left(8193);
    ASSERT_EQ(large.size(), 8193);
    QByteArray body = large;
    support::CompressIfLarge(body);
    ASSERT_TRUE(body.startsWith("gzipv2"));
    // The marker takes the first six bytes, and the member follows it directly.
    EXPECT_EQ(support::GZipDecompress(QByteArrayView(body).sliced(6)), large);
    support::DecompressIfMarked(body);
    EXPECT_EQ(body, large);
}

TEST(CompressedBody, DecompressIfMarked)
{
    struct Case {
        QByteArray body;
        QByteArray expected;
    };
    // Decompressed text loses its trailing white space; "gzip" without "v2", and a body shorter
    // than the marker, are not treated as marked.
    const Case cases[] = {
        {"gzipv2" + support::GZipCompress("result text\r\n \t\r\n"), "result text"},
        {"gzipv2" + support::GZipCompress(" \r\n"), ""},
        {"gzip" + support::GZipCompress("x"), "gzip" + support::GZipCompress("x")},
        {"gzipv", "gzipv"},
        {"plain text\r\n", "plain text\r\n"},
    };
    for (const Case& c : cases) {
        QByteArray body = c.body;
        support::DecompressIfMarked(body);
        EXPECT_EQ(body, c.expected);
    }
    // The member is cut to 12 bytes, so reading it fails, and the body must be left exactly as it
    // was.
    QByteArray damaged = "gzipv2" + support::GZipCompress("abc").left(12);
    const QByteArray before = damaged;
    EXPECT_THROW(support::DecompressIfMarked(damaged), EDataError);
    EXPECT_EQ(damaged, before);
}

TEST(CompressedBody, TrimTrailingControls)
{
    // Trailing bytes up to and including space are removed, zero and 0x1f among them; leading
    // spaces and bytes above 0x7F stay.
    EXPECT_EQ(support::TrimTrailingControls("abc \r\n\t\x01"), QByteArray("abc"));
    EXPECT_EQ(support::TrimTrailingControls(" a b "), QByteArray(" a b"));
    EXPECT_EQ(support::TrimTrailingControls(QByteArray("\0\x1f ", 3)), QByteArray());
    EXPECT_EQ(support::TrimTrailingControls({}), QByteArray());
    EXPECT_EQ(support::TrimTrailingControls("\xd0\xaf"), QByteArray("\xd0\xaf"));
}

TEST(CompressedBody, ReadStreamDecompressing)
{
    testkit::TempDir dir;
    const QByteArray text = QByteArray("response ").repeated(3000);
    struct Case {
        QByteArray content;
        QByteArray expected;
    };
    const Case cases[] = {
        {"gzipv2" + support::GZipCompress(text + "\r\n"), text.trimmed()},
        {"gzip", "gzip"},
        {"short", "short"},
        {{}, {}},
        {text, text},
    };
    for (const Case& c : cases) {
        QFile file(dir.Write(QStringLiteral("body.bin"), c.content));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Reading starts at the beginning of the file even after three bytes have been taken.
        file.read(3); // the whole stream counts, whatever the position
        EXPECT_EQ(support::ReadStreamDecompressing(file), c.expected);
        file.close();

        QBuffer buffer;
        buffer.setData(c.content);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(support::ReadStreamDecompressing(buffer), c.expected);
    }
}

} // namespace
