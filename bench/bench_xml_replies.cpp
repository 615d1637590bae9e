// Parses download replies the size the file transfer produces (a result
// element with 100000 bytes in base64, about 133 KB of text) and reads the
// content back, the way every downloaded part is handled. Prints the time for
// 640 replies (64 MB of file content) per way of reading.
//   bench_xml_replies [count]
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace support;

namespace {

// Builds one reply from 100000 bytes drawn from a Mersenne Twister seeded with seed, so a seed
// gives the same content on every run; base64 makes 4 * ceil(100000 / 3) = 133336 characters,
// wrapped in CDATA when asCData and left as plain element text otherwise.
QByteArray MakeReply(int seed, bool asCData)
{
    std::mt19937 rng(static_cast<unsigned>(seed));
    QByteArray content(100000, Qt::Uninitialized);
    for (char& c : content)
        c = static_cast<char>(rng());
    const QByteArray b64 = content.toBase64();
    const QByteArray body = asCData ? "<![CDATA[" + b64 + "]]>" : b64;
    return "<?xml version=\"1.0\"?><CLIENTUPDATE part_size=\"100000\" finished=\"0\" "
           "time=\"2024-05-01T10:20:30.000\"><FILE>"
        + body + "</FILE></CLIENTUPDATE>";
}

// Calls readOne count times, cycling through replies by i % size (640 reads over 8 replies reads
// each 80 times); the returned sizes are summed and printed, and the MB/s figure is
// replies[0].size() * count over the elapsed seconds, printed as 0 when under a millisecond
// passed.
template <typename F> void Run(const char* title, int count, const QList<QByteArray>& replies, F&& readOne)
{
    qint64 total = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
        total += readOne(replies[i % replies.size()]);
    const qint64 ms = t.elapsed();
    std::printf("%-44s %5d replies  %6lld ms  %7.1f MB/s of reply text  (%lld bytes read)\n", title, count,
                static_cast<long long>(ms), ms ? (replies[0].size() * double(count) / 1e6) / (ms / 1000.0) : 0.0,
                static_cast<long long>(total));
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for a non-numeric argument, so nothing is read and every line reports 0 ms.
    const int count = argc > 1 ? std::atoi(argv[1]) : 640;
    QList<QByteArray> cdata, text;
    // Each seed feeds both lists, so the CDATA and plain-text sets carry the same bytes and the
    // ways of reading compare like for like.
    for (int i = 0; i < 8; ++i) {
        cdata << MakeReply(i, true);
        text << MakeReply(i, false);
    }
    std::printf("reply size: %lld bytes\n", static_cast<long long>(cdata[0].size()));

    Run("UTF-8 parse, CDATA, GetCDataText", count, cdata, [](const QByteArray& r) {
        const XmlNode root = LoadXMLRootUtf8(r);
        return GetCDataText(GetChildNode(root, QStringLiteral("FILE"))).size();
    });
    // Same reading as above but decodes the whole reply to a QString first, timing that conversion
    // too.
    Run("QString parse, CDATA, GetCDataText", count, cdata, [](const QByteArray& r) {
        const QString reply = QString::fromUtf8(r);
        const XmlNode root = LoadXMLRoot(reply);
        return GetCDataText(GetChildNode(root, QStringLiteral("FILE"))).size();
    });
    Run("UTF-8 parse, text content, TextUtf8", count, text, [](const QByteArray& r) {
        const XmlNode root = LoadXMLRootUtf8(r);
        return GetChildNode(root, QStringLiteral("FILE")).TextUtf8().size();
    });
    Run("QString parse, text content, Text", count, text, [](const QByteArray& r) {
        const XmlNode root = LoadXMLRoot(QString::fromUtf8(r));
        return GetChildNode(root, QStringLiteral("FILE")).Text().size();
    });
    // Pulls the FILE text straight out of the reply without building a tree, the baseline for the
    // DOM ways.
    Run("raw ExtractCData (no DOM)", count, cdata, [](const QByteArray& r) {
        QString v;
        ExtractCData(QString::fromUtf8(r), QStringLiteral("FILE"), v);
        return v.size();
    });
    return 0;
}
