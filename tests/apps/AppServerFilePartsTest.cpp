// File parts as a client receives them: the real reference server on
// 127.0.0.1 answers get_file, the client library (session, transport, result
// reading) decodes the part, and the bytes are compared with the file's own.
// Parts of every length the base64 coder treats apart, at the start, in the
// middle, the last partial part, at the end and past it; packed replies
// (asked for, of compressible data) and plain ones.
#include "errors/ENError.h"
#include "server/NServer.h"
#include "server/NServerResults.h"
#include "server/NServerTask.h"
#include "support/IniFile.h"
#include "testkit/ScopedGlobalSession.h"
#include "testkit/AppServerProcess.h"
#include "testkit/TempDir.h"
#include "update/ClientUpdateDocuments.h"

#include <QFile>
#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kFileSize = 250007; // the last part of 100000 bytes is partial

// Bytes of every value, in no order a packer gains from.
QByteArray RandomBytes(int size)
{
    std::mt19937 rng(20261217);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(rng());
    return b;
}

// Text a packer shrinks well.
QByteArray Text(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    return b;
}

update::TFilePart GetPart(const QString& name, qint64 maxSize, qint64 offset)
{
    const QString request = QStringLiteral("<CLIENTUPDATE action=\"get_file\" file_name=\"%1\" max_size=\"%2\" "
                                           "offset=\"%3\"/>")
                                .arg(update::XmlAttributeText(name))
                                .arg(maxSize)
                                .arg(offset);
    return update::ReadFilePart(server::ProcessResultDocument(server::ExecTaskText(request)).DocumentElement());
}

TEST(AppServerFileParts, PartsDecodeToTheFilesBytes)
{
    testkit::TempDir release, config;
    const QByteArray random = RandomBytes(kFileSize), text = Text(kFileSize);
    release.Write("PARTS/random.bin", random);
    release.Write("PARTS/text.txt", text);
    config.Write("resources.xml", "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
                                  "<ITEM PATH=\"PARTS\\*.*\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
    config.Write("server.ini", "[release]\nfolder=" + release.Path().toUtf8()
                                   + "\nresource_description=" + config.File("resources.xml").toUtf8() + "\n");
    testkit::AppServerProcess server(QStringLiteral(UPDATER_APPSERVER_PATH),
                                     {"--config", config.File("server.ini")});
    ASSERT_TRUE(server.Started());

    struct Part {
        qint64 MaxSize;
        qint64 Offset;
    };
    std::vector<Part> parts = {
        {100000, 0}, // the first
        {100000, 123457}, // the middle, at an odd offset
        {100000, 200000}, // the last, partial
        {100000, kFileSize}, // at the end: no bytes
    };
    // Lengths around the coder's steps (groups of 3, 6 and 12 bytes, reads
    // of 8 and 16), at an offset that is no multiple of any of them.
    for (qint64 n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 23, 24, 25, 27, 28, 29, 31, 32, 33, 47, 48,
                     49, 100, 1000, 4099})
        parts.push_back({n, 101});
    const struct {
        const char* Name;
        const QByteArray& Content;
    } files[] = {{"PARTS\\random.bin", random}, {"parts\\TEXT.TXT", text}};

    for (bool compression : {false, true}) {
        testkit::TScopedGlobalSession session(server.Url(), compression);
        for (const auto& f : files)
            for (const Part& p : parts) {
                SCOPED_TRACE(testing::Message() << f.Name << " compression " << compression << " max_size "
                                                << p.MaxSize << " offset " << p.Offset);
                const update::TFilePart got = GetPart(QString::fromUtf8(f.Name), p.MaxSize, p.Offset);
                const QByteArray expected = f.Content.mid(p.Offset, p.MaxSize);
                EXPECT_EQ(got.PartSize, expected.size());
                EXPECT_TRUE(got.Bytes == expected) << "the part's bytes differ from the file's";
                EXPECT_EQ(got.Finished, p.Offset + expected.size() >= kFileSize);
                EXPECT_EQ(got.Time.size(), 23) << got.Time.toStdString();
            }
        // Past the end: the server's error, as the client raises it.
        SCOPED_TRACE("past the end");
        try {
            GetPart(QStringLiteral("PARTS\\random.bin"), 100000, kFileSize + 1);
            ADD_FAILURE() << "a part past the end was given";
        } catch (const errors::ENError& e) {
            EXPECT_TRUE(e.Msg().contains(QStringLiteral("Смещение за концом файла."))) << e.Msg().toStdString();
        }
    }
}

TEST(AppServerFileParts, AFileChangedOrRemovedIsSeenByTheNextPart)
{
    // Where a name leads is reused between parts (the default listing time
    // of two seconds); what lies there is not.
    testkit::TempDir release, config;
    release.Write("PARTS/file.bin", RandomBytes(300));
    config.Write("resources.xml", "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
                                  "<ITEM PATH=\"PARTS\\*.*\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
    config.Write("server.ini", "[release]\nfolder=" + release.Path().toUtf8()
                                   + "\nresource_description=" + config.File("resources.xml").toUtf8()
                                   + "\nlist_cache_ms=3600000\n");
    testkit::AppServerProcess server(QStringLiteral(UPDATER_APPSERVER_PATH),
                                     {"--config", config.File("server.ini")});
    ASSERT_TRUE(server.Started());
    testkit::TScopedGlobalSession session(server.Url(), false);

    EXPECT_EQ(GetPart(QStringLiteral("parts\\FILE.BIN"), 100000, 0).Bytes, RandomBytes(300));
    const QByteArray longer = Text(1000);
    release.Write("PARTS/file.bin", longer);
    const update::TFilePart part = GetPart(QStringLiteral("parts\\FILE.BIN"), 100000, 0);
    EXPECT_EQ(part.PartSize, 1000);
    EXPECT_TRUE(part.Bytes == longer);
    EXPECT_TRUE(part.Finished);

    ASSERT_TRUE(QFile::remove(release.File("PARTS/file.bin")));
    try {
        GetPart(QStringLiteral("parts\\FILE.BIN"), 100000, 0);
        ADD_FAILURE() << "a removed file was given";
    } catch (const errors::ENError& e) {
        EXPECT_TRUE(e.Msg().contains(QStringLiteral("Файл не найден"))) << e.Msg().toStdString();
    }
}

} // namespace
