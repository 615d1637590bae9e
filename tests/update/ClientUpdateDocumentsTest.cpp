// Readers of the CLIENTUPDATE results against hostile replies (inputs found
// by the fuzz target fuzz_update_replies and kept in
// tests/fuzz/regressions/fuzz_update_replies).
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
