// DOM-level helpers: parsing with and without raising, exact-name child
// walking, CDATA texts, line-break unescaping.
#include "support/XmlUtils.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace support;

// Checks both modes of LoadDOMElement's second argument. With true, a malformed text raises
// errors::Exception. With false, the same text gives a null node instead.
TEST(XmlUtils, LoadDOMElementReturnsRootOrFailsAsAsked)
{
    const XmlNode root = LoadDOMElement(QStringLiteral("<?xml version=\"1.0\"?><R a=\"1\"><x/></R>"), true);
    ASSERT_TRUE(root);
    EXPECT_EQ(root.NodeName(), QStringLiteral("R"));

    // A leading byte-order mark and whitespace on either side of the root are accepted, and the
    // root's name is still "R".
    EXPECT_EQ(LoadDOMElement(QStringLiteral("\uFEFF <R/> "), true).NodeName(), QStringLiteral("R"));

    // Each entry must fail in both modes: an unclosed tag, empty text, a document with no element,
    // plain text, an unquoted attribute value, and the document-level cases noted below.
    const char* malformed[] = {
        "<R><x></R>",
        "",
        "<!-- only a comment -->",
        "plain text",
        "<R a=1/>",
        // Character data or a second element at the document level.
        "ZUV-0042: error in <b>x</b>",
        "<a/><b/>",
        "<a/>tail",
        "<![CDATA[x]]><R/>",
    };
    for (const char* text : malformed) {
        EXPECT_TRUE(LoadDOMElement(QString::fromUtf8(text), false).IsNull()) << text;
        try {
            LoadDOMElement(QString::fromUtf8(text), true);
            ADD_FAILURE() << "no error for " << text;
        } catch (const errors::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error loading XML:\r\n"))) << e.what();
            // The prefix alone is 20 characters ("Error loading XML:" is 18, plus CR and LF), so a
            // longer message proves a reason follows it.
            EXPECT_GT(e.Message().size(), 20) << "reason expected: " << text;
        }
    }
}

// Text, comment, processing-instruction and CDATA children all come before "item".
// FirstChildElement still returns "item", so only element nodes count. Name matching is
// case-sensitive, since "ITEM" finds nothing.
TEST(XmlUtils, ChildElementLookupsAreExactAndSkipOtherKinds)
{
    const XmlNode root = LoadDOMElement(
        QStringLiteral("<R>text<!--c--><?pi x?><item n=\"0\"/><![CDATA[d]]><A n=\"1\"/><B n=\"2\"/><A n=\"3\"/></R>"),
        true);
    EXPECT_TRUE(FindChildElement(root, QStringLiteral("ITEM")).IsNull());
    EXPECT_EQ(FindChildElement(root, QStringLiteral("item")).Attribute(QStringLiteral("n")), QStringLiteral("0"));
    EXPECT_EQ(FirstChildElement(root).NodeName(), QStringLiteral("item"));

    const XmlNode a = FindChildElement(root, QStringLiteral("A"));
    // From the first "A" (n=1), the result is the "A" with n=3, not the "B" between them, so the
    // walk moves to the next sibling of the same name.
    const XmlNode second = NextSiblingElement(a);
    EXPECT_EQ(second.Attribute(QStringLiteral("n")), QStringLiteral("3"));
    EXPECT_TRUE(NextSiblingElement(second).IsNull());

    // A null node given to any of the three lookups gives a null node rather than an error. An
    // element with no children ("B") gives null from FirstChildElement.
    EXPECT_TRUE(FindChildElement(XmlNode(), QStringLiteral("A")).IsNull());
    EXPECT_TRUE(FirstChildElement(XmlNode()).IsNull());
    EXPECT_TRUE(NextSiblingElement(XmlNode()).IsNull());
    EXPECT_TRUE(FirstChildElement(FindChildElement(root, QStringLiteral("B"))).IsNull());
}

TEST(XmlUtils, CDataTexts)
{
    const XmlNode root = LoadDOMElement(QStringLiteral("<R>"
                                                       "<T>only text</T>"
                                                       "<C><![CDATA[ab]]>x<![CDATA[c]]><i><![CDATA[no]]></i></C>"
                                                       "<deep><MESSAGE><![CDATA[Сообщение]]></MESSAGE></deep>"
                                                       "<MESSAGE><![CDATA[second]]></MESSAGE>"
                                                       "</R>"),
                                        true);
    // GetCDataText joins only CDATA sections that are direct children. For "C" it gives "abc",
    // skipping the text "x" and the nested "no". An element holding only text gives an empty
    // string.
    EXPECT_EQ(GetCDataText(FindChildElement(root, QStringLiteral("T"))), QString());
    EXPECT_EQ(GetCDataText(FindChildElement(root, QStringLiteral("C"))), QStringLiteral("abc"));
    EXPECT_EQ(GetCDataText(XmlNode()), QString());
    // First in document order, at any depth.
    EXPECT_EQ(GetTagCDataText(root, QStringLiteral("MESSAGE")), QStringLiteral("Сообщение"));
    // The tag name must match exactly: "message" does not find "MESSAGE".
    EXPECT_EQ(GetTagCDataText(root, QStringLiteral("message")), QString());
    EXPECT_EQ(GetTagCDataText(root, QStringLiteral("ABSENT")), QString());
    EXPECT_EQ(GetTagCDataText(XmlNode(), QStringLiteral("MESSAGE")), QString());
    // The element itself is not searched.
    EXPECT_EQ(GetTagCDataText(FindChildElement(root, QStringLiteral("MESSAGE")), QStringLiteral("MESSAGE")), QString());
}

// The table shows that "&#13;" is removed in either mode. "&#10;" becomes CR LF with crlf set and
// LF without. Other references such as "&#11;" and "&amp;", and incomplete ones such as "&#13" or
// "&#1", stay as written. Replacement is a single pass: in "&#1&#13;0;" removing "&#13;" joins the
// pieces into "&#10;", which then stays as text.
TEST(XmlUtils, UnescapeLineBreaksTable)
{
    struct Case {
        const char* text;
        bool crlf;
        const char* expected;
    };
    const Case cases[] = {
        {"a&#13;&#10;b", true, "a\r\nb"},
        {"a&#13;&#10;b", false, "a\nb"},
        {"a&#10;b&#10;", false, "a\nb\n"},
        {"a&#11;b", true, "a&#11;b"},
        {"&amp;&#13;x&#1", true, "&amp;x&#1"},
        {"&#1&#13;0;", false, "&#10;"},
        {"", true, ""},
        {"&#13", true, "&#13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeLineBreaks(QString::fromUtf8(c.text), c.crlf), QString::fromUtf8(c.expected)) << c.text;
}
