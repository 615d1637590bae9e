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

double Measure(qsizetype bytes, int rounds, const std::function<void()>& work)
{
    work();   // warm up
    const std::clock_t start = std::clock();
    for (int i = 0; i < rounds; ++i)
        work();
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    return double(bytes) * rounds / seconds / 1e9;
}

} // namespace

int main()
{
    const qsizetype size = 64 << 20;
    QByteArray random(size, Qt::Uninitialized);
    QRandomGenerator generator(1);
    for (qsizetype i = 0; i < size; i += 4)
        *reinterpret_cast<quint32*>(random.data() + i) = generator.generate();
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += "<FILE NAME=\"bin\\module" + QByteArray::number(i) + ".dll\" SIZE=\"" +
                QByteArray::number(i * 7919 % 100000) + "\" TIME=\"2025-10-07T14:03:59.000\"/>\r\n";
    text.truncate(size);

    const QByteArray encoded = support::Base64Encode(random);
    std::printf("base64 encode (ours):    %6.2f GB/s\n",
                Measure(size, 5, [&] { volatile auto n = support::Base64Encode(random).size(); (void)n; }));
    std::printf("base64 encode (Qt):      %6.2f GB/s\n",
                Measure(size, 5, [&] { volatile auto n = random.toBase64().size(); (void)n; }));
    std::printf("base64 decode (ours):    %6.2f GB/s\n",
                Measure(size, 5, [&] { volatile auto n = support::Base64Decode(encoded).size(); (void)n; }));
    std::printf("base64 decode (Qt):      %6.2f GB/s\n",
                Measure(size, 2, [&] { volatile auto n = QByteArray::fromBase64(encoded).size(); (void)n; }));

    const QByteArray member = support::GZipCompress(text);
    std::printf("gzip ratio on XML text:  %6.3f\n", double(member.size()) / double(text.size()));
    std::printf("gzip compress (text):    %6.3f GB/s\n",
                Measure(size, 2, [&] { volatile auto n = support::GZipCompress(text).size(); (void)n; }));
    std::printf("gzip decompress (text):  %6.3f GB/s\n",
                Measure(size, 5, [&] { volatile auto n = support::GZipDecompress(member).size(); (void)n; }));
    const QByteArray randomMember = support::GZipCompress(random);
    std::printf("gzip decompress (random):%6.3f GB/s\n",
                Measure(size, 5, [&] { volatile auto n = support::GZipDecompress(randomMember).size(); (void)n; }));
    return 0;
}
