// Throughput of the download and body codecs: base64 (ours and Qt's) and the
// gzip member reader and writer. Prints GB/s of the plain data per second of
// the process's CPU time, so a busy machine does not distort the figures.
#include "support/Base64.h"
#include "support/Compression.h"

#include <QRandomGenerator>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Runs work once untimed, then rounds more times under std::clock, and returns gigabytes of plain
// data per CPU second: for example 67108864 bytes times 5 rounds in 0.5 s gives about 0.67 GB/s.
double Measure(qsizetype bytes, int rounds, const std::function<void()>& work)
{
    work(); // warm up
    const std::clock_t start = std::clock();
    for (int i = 0; i < rounds; ++i)
        work();
    // std::clock counts the CPU time of the whole process, so time spent waiting for the CPU is
    // not counted.
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    return double(bytes) * rounds / seconds / 1e9;
}

} // namespace

int main()
{
    // 64 << 20 is 67108864 bytes, a multiple of 4, so the 32-bit stores below always stay inside
    // the buffer.
    const qsizetype size = 64 << 20;
    QByteArray random(size, Qt::Uninitialized);
    // The fixed seed makes every run encode and compress the same bytes.
    QRandomGenerator generator(1);
    for (qsizetype i = 0; i < size; i += 4)
        *reinterpret_cast<quint32*>(random.data() + i) = generator.generate();
    QByteArray text;
    // Lines are appended until the text reaches at least size, then cut to exactly size, so text
    // and random have the same length.
    for (int i = 0; text.size() < size; ++i)
        text += "<FILE NAME=\"bin\\module" + QByteArray::number(i) + ".dll\" SIZE=\""
            + QByteArray::number(i * 7919 % 100000) + "\" TIME=\"2025-10-07T14:03:59.000\"/>\r\n";
    text.truncate(size);

    // Downloads arrive as base64 parts of 100000 bytes: decode such parts.
    const qsizetype part = 100000;
    // Only the first 100000 random bytes are encoded, and this one encoded part is decoded again
    // for every part.
    const QByteArray encodedPart = support::Base64Encode(QByteArrayView(random).first(part));
    // 67108864 / 100000 gives 671 parts, so each round counts 67100000 plain bytes.
    const int parts = int(size / part);
    std::printf("base64 decode 100000-byte parts (ours): %6.2f GB/s\n", Measure(part * parts, 5, [&] {
                    for (int i = 0; i < parts; ++i) {
                        // Storing the size in a volatile keeps the compiler from dropping the
                        // decode as unused.
                        volatile auto n = support::Base64Decode(encodedPart).size();
                        (void)n;
                    }
                }));
    // Qt's decoder gets only 2 rounds; Measure divides by the round count, so the figures still
    // compare.
    std::printf("base64 decode 100000-byte parts (Qt):   %6.2f GB/s\n", Measure(part * parts, 2, [&] {
                    for (int i = 0; i < parts; ++i) {
                        volatile auto n = QByteArray::fromBase64(encodedPart).size();
                        (void)n;
                    }
                }));

    // Whole 64 MiB buffers (includes the cost of fresh pages for the output).
    const QByteArray encoded = support::Base64Encode(random);
    std::printf("base64 encode (ours):    %6.2f GB/s\n", Measure(size, 5, [&] {
                    volatile auto n = support::Base64Encode(random).size();
                    (void)n;
                }));
    std::printf("base64 encode (Qt):      %6.2f GB/s\n", Measure(size, 5, [&] {
                    volatile auto n = random.toBase64().size();
                    (void)n;
                }));
    std::printf("base64 decode (ours):    %6.2f GB/s\n", Measure(size, 5, [&] {
                    volatile auto n = support::Base64Decode(encoded).size();
                    (void)n;
                }));
    std::printf("base64 decode (Qt):      %6.2f GB/s\n", Measure(size, 2, [&] {
                    volatile auto n = QByteArray::fromBase64(encoded).size();
                    (void)n;
                }));

    // The member is compressed once, outside any timing, and both the ratio and the decompress
    // figure use it.
    const QByteArray member = support::GZipCompress(text);
    std::printf("gzip ratio on XML text:  %6.3f\n", double(member.size()) / double(text.size()));
    std::printf("gzip compress (text):    %6.3f GB/s\n", Measure(size, 2, [&] {
                    volatile auto n = support::GZipCompress(text).size();
                    (void)n;
                }));
    std::printf("gzip decompress (text):  %6.3f GB/s\n", Measure(size, 5, [&] {
                    volatile auto n = support::GZipDecompress(member).size();
                    (void)n;
                }));
    // A 1 MiB prefix handled 64 times per round gives 64 MiB per round, the same volume as the
    // whole-buffer decompress figure; compression handles it only 16 times.
    const QByteArray body = text.left(1 << 20);
    const QByteArray bodyMember = support::GZipCompress(body);
    std::printf("gzip decompress 1 MiB bodies (text): %6.3f GB/s\n", Measure(body.size() * 64, 3, [&] {
                    for (int i = 0; i < 64; ++i) {
                        volatile auto n = support::GZipDecompress(bodyMember).size();
                        (void)n;
                    }
                }));
    std::printf("gzip compress 1 MiB bodies (text):   %6.3f GB/s\n", Measure(body.size() * 16, 3, [&] {
                    for (int i = 0; i < 16; ++i) {
                        volatile auto n = support::GZipCompress(body).size();
                        (void)n;
                    }
                }));
    // Random bytes barely compress, so this figure shows the reader on an almost incompressible
    // member.
    const QByteArray randomMember = support::GZipCompress(random);
    std::printf("gzip decompress (random):%6.3f GB/s\n", Measure(size, 5, [&] {
                    volatile auto n = support::GZipDecompress(randomMember).size();
                    (void)n;
                }));
    return 0;
}
