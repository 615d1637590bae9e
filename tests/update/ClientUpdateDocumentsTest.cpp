// Readers of the CLIENTUPDATE results against hostile replies (inputs found
// by the fuzz target fuzz_update_replies and kept in
// tests/fuzz/regressions/fuzz_update_replies).
#include "server/NServerResults.h"
#include "support/NXmlUtils.h"
#include "update/ClientUpdateDocuments.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

// A reply whose FILE element lies `depth` elements below the root: the
// readers walk the tree without recursion, so a deep one cannot exhaust the
// stack (a million levels are 7 MB of text, well within the reply bound).
QString DeepReply(int depth, const QString& file)
{
    QString text = QStringLiteral("<CLIENTUPDATE part_size=\"3\" finished=\"1\">");
    text.reserve(depth * 7 + 200);
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<a>");
    text += file;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("</a>");
    return text + QStringLiteral("</CLIENTUPDATE>");
}

} // namespace

TEST(ClientUpdateDocuments, DeeplyNestedRepliesReadWithoutRecursion)
{
    const support::XmlNode root = support::LoadXMLRoot(
        DeepReply(1000000, QStringLiteral("<FILE action=\"copy\" NAME=\"a.bpl\">AAEC</FILE>")));
    const std::vector<TChangedFile> files = ChangedFiles(root);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Name, QStringLiteral("a.bpl"));
    EXPECT_EQ(ReadFilePart(root).Bytes, QByteArray("\x00\x01\x02", 3));

    const support::XmlNode none = support::LoadXMLRoot(DeepReply(1000000, {}));
    EXPECT_TRUE(ChangedFiles(none).empty());
    EXPECT_THROW(ReadFilePart(none), errors::Exception);
}

TEST(ClientUpdateDocuments, FilesInDocumentOrderAtAnyDepth)
{
    const support::XmlNode root = support::LoadXMLRoot(QStringLiteral(
        "<R><FILE action=\"copy\" NAME=\"1\"><FILE action=\"delete\" NAME=\"2\"/></FILE><x><y><FILE NAME=\"3\"/></y>"
        "</x><FILE NAME=\"4\" CRC=\"4294967297\"/></R>"));
    const std::vector<TChangedFile> files = ChangedFiles(root);
    ASSERT_EQ(files.size(), 4u);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i].Name, QString::number(i + 1));
    EXPECT_EQ(files[1].Action, QStringLiteral("delete"));
    EXPECT_EQ(files[3].Crc, 1u);
}

// A download reads every part from the reply's bytes into one part object:
// each part gets exactly its own bytes whatever the buffer held before, and
// a bad reply raises, in a table of the ways a part goes wrong.
TEST(ClientUpdateDocuments, PartsFromReplyBytesIntoOneBuffer)
{
    auto reply = [](const QByteArray& size, const QByteArray& finished, const QByteArray& file) {
        return "<CLIENTUPDATE part_size=\"" + size + "\" finished=\"" + finished
            + "\" time=\"2024-01-02T03:04:06.000\">" + file + "</CLIENTUPDATE>";
    };
    const QByteArray big(100000, 'x');
    TFilePart part;
    const struct {
        QByteArray Reply;
        QByteArray Bytes;
        bool Finished;
    } good[] = {
        {reply("100000", "0", "<FILE>" + big.toBase64() + "</FILE>"), big, false},
        {reply("3", "1", "<FILE>YWJj</FILE>"), "abc", true},
        {reply("0", "1", "<FILE/>"), "", true},
        {reply("4", "1", "<FILE>\r\n YWJj\nZA==\r\n</FILE>"), "abcd", true},
        {reply("4", "1", "<FILE>YWJj<![CDATA[ZA==]]></FILE>"), "abcd", true},
        {reply("2", "True", "<X><FILE>eHk</FILE></X>"), "xy", true},
    };
    for (const auto& row : good) {
        SCOPED_TRACE(row.Reply.left(80).toStdString());
        ReadFilePart(server::ProcessResultDocumentUtf8(row.Reply).DocumentElement(), part);
        EXPECT_EQ(part.Bytes, row.Bytes);
        EXPECT_EQ(part.Finished, row.Finished);
        EXPECT_EQ(part.Time, QStringLiteral("2024-01-02T03:04:06.000"));
    }

    const QByteArray whole = reply("3", "1", "<FILE>YWJj</FILE>");
    const struct {
        const char* What;
        QByteArray Reply;
        QString ErrorClass;
    } bad[] = {
        {"broken base64", reply("3", "1", "<FILE>YW*j</FILE>"), "EConvertError"},
        {"a lone base64 character", reply("3", "1", "<FILE>YWJjZ</FILE>"), "EConvertError"},
        {"longer than announced", reply("2", "1", "<FILE>YWJj</FILE>"), "EAssertionFailed"},
        {"shorter than announced", reply("4", "1", "<FILE>YWJj</FILE>"), "EAssertionFailed"},
        {"larger than any part", reply("100001", "1", "<FILE>YWJj</FILE>"), "Exception"},
        {"cut in the middle", whole.left(whole.indexOf("YWJj") + 2), "Exception"},
        {"cut before its end tag", whole.chopped(3), "Exception"},
        {"not XML", "no reply at all", "Exception"},
        {"no FILE element", reply("3", "1", "<DATA>YWJj</DATA>"), "Exception"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.What);
        try {
            ReadFilePart(server::ProcessResultDocumentUtf8(row.Reply).DocumentElement(), part);
            ADD_FAILURE() << "read";
        } catch (const errors::Exception& e) {
            EXPECT_EQ(e.ClassName(), row.ErrorClass) << e.Message().toStdString();
        }
    }
}
