// Node-level helpers: documents, case-insensitive child lookups, values,
// CDATA writing, attributes and the child-element enumerator.
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

// Only element children are collected; text and comments are skipped, as the checks at 441 and 443
// show.
QStringList Names(const XmlNode& node)
{
    QStringList names;
    for (const XmlNode& child : ChildElements(node))
        names << child.NodeName();
    return names;
}

} // namespace

TEST(NXmlUtils, NewXMLRootSerialisesWithDeclaration)
{
    const XmlNode root = NewXMLRoot(QStringLiteral("CLIENTUPDATE"));
    root.SetAttribute(QStringLiteral("action"), QStringLiteral("get_file"));
    // A "]]>" inside the value is split across two CDATA sections, the first ending after "]]" and
    // the second starting with ">", so the value reads back whole.
    WriteChildCData(root, QStringLiteral("NAME"), QStringLiteral("a]]>b & <c>"));
    // DocumentXmlText adds the XML declaration; XmlText, used below, writes the element alone.
    EXPECT_EQ(DocumentXmlText(root),
              QStringLiteral("<?xml version=\"1.0\"?><CLIENTUPDATE action=\"get_file\">"
                             "<NAME><![CDATA[a]]]]><![CDATA[>b & <c>]]></NAME>"
                             "</CLIENTUPDATE>"));
    // What was written reads back unchanged, also after a round trip.
    const QString special = QStringLiteral("a\"'<&>\r\n\tж");
    root.SetAttribute(QStringLiteral("file_name"), special);
    const XmlNode again = LoadXMLRoot(XmlText(root));
    // The lookup name "name" finds the child written as "NAME".
    EXPECT_EQ(ReadChildCData(again, QStringLiteral("name")).toString(), QStringLiteral("a]]>b & <c>"));
    QString value;
    EXPECT_TRUE(ReadAttrStr(again, QStringLiteral("file_name"), value));
    EXPECT_EQ(value, special);
}

TEST(NXmlUtils, LoadXMLRootErrors)
{
    // A comment before the root is accepted.
    EXPECT_EQ(LoadXMLRoot(QStringLiteral("<!--x--><R/>")).NodeName(), QStringLiteral("R"));
    EXPECT_THROW(LoadXMLRoot(QStringLiteral("<R>")), EDOMParseError);
    EXPECT_THROW(LoadXMLRootUtf8(QByteArray("<R><a></R>")), EDOMParseError);
    EXPECT_THROW(LoadXMLRoot(QStringLiteral("plain <b>text</b>")), EDOMParseError);
    try {
        LoadXMLRoot(QStringLiteral("<R>\n  <a>\n</R>"));
        FAIL();
    } catch (const EDOMParseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("XML parse error: "))) << e.what();
        // The position is given as line and column within the three-line text.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(line 3, column 3)"))) << e.what();
    }

    const QString head = QStringLiteral("<?pi Ünicode?>");
    const QString text = head + QStringLiteral("<!--") + QString(120, u'ж') + QStringLiteral("-->");
    // The message is the header, two carriage returns and the first 100 characters of the input:
    // the head and "<!--" take 18, so 82 of the 120 "ж" are kept and the text is cut inside them.
    const QString expected = QStringLiteral("XML format error: root not found!\r\r") + text.left(100);
    try {
        LoadXMLRoot(text);
        FAIL();
    } catch (const EDOMParseError&) {
        FAIL() << "root-not-found expected";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    try {
        // The UTF-8 form gives the same message, so the cut counts characters, not bytes.
        LoadXMLRootUtf8(text.toUtf8());
        FAIL();
    } catch (const errors::Exception& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    try {
        LoadXMLRoot(QString());
        FAIL();
    } catch (const errors::Exception& e) {
        // Empty input leaves the quoted part empty.
        EXPECT_EQ(e.Message(), QStringLiteral("XML format error: root not found!\r\r"));
    }
}

TEST(NXmlUtils, ChildLookupsIgnoreAsciiCase)
{
    const XmlNode root = LoadXMLRoot(
        QStringLiteral("<R><!--c-->t<item>v</item><Empty/><Mixed>a<![CDATA[b]]>c</Mixed></R>"));
    XmlNode child;
    EXPECT_TRUE(FindChildNode(root, QStringLiteral("ITEM"), child));
    EXPECT_EQ(child.NodeName(), QStringLiteral("item"));
    EXPECT_FALSE(FindChildNode(root, QStringLiteral("none"), child));
    // A failed lookup also clears the output node.
    EXPECT_TRUE(child.IsNull());
    // A null parent finds nothing rather than raising.
    EXPECT_FALSE(FindChildNode(XmlNode(), QStringLiteral("item"), child));

    EXPECT_EQ(GetChildNode(root, QStringLiteral("Item")).NodeName(), QStringLiteral("item"));
    try {
        GetChildNode(root, QStringLiteral("Absent"));
        FAIL();
    } catch (const errors::Exception& e) {
        // The message quotes the name as the caller wrote it.
        EXPECT_EQ(e.Message(), QStringLiteral("XML format error: child node with name \"Absent\" not found"));
    }

    XmlNode doc = root.OwnerDocument();
    XmlNode found;
    EXPECT_TRUE(FindRootNode(doc, found));
    EXPECT_EQ(found, root);
}

TEST(NXmlUtils, ChildValuesTable)
{
    const XmlNode root = LoadXMLRoot(QStringLiteral("<R><T>text</T><E/><C><![CDATA[x]]><![CDATA[y]]></C>"
                                                    "<M>a<![CDATA[b]]><i/>c</M></R>"));
    struct Case {
        const char* name;
        bool found;
        bool isNull;
        const char* value;
    };
    // Lookups ignore case ("t" finds T); an empty element gives a null value and an empty string;
    // CDATA sections are joined ("xy"); text and CDATA are gathered around a child element
    // ("abc").
    const Case cases[] = {
        {"t", true, false, "text"}, {"E", true, true, ""},     {"C", true, false, "xy"},
        {"M", true, false, "abc"},  {"none", false, true, ""},
    };
    for (const Case& c : cases) {
        QVariant v;
        EXPECT_EQ(ReadChildValue(root, QString::fromUtf8(c.name), v), c.found) << c.name;
        EXPECT_EQ(v.isNull(), c.isNull) << c.name;
        // Starting from "junk" shows the string is overwritten even when the child is missing.
        QString s = QStringLiteral("junk");
        EXPECT_EQ(ReadChildValueStr(root, QString::fromUtf8(c.name), s), c.found) << c.name;
        EXPECT_EQ(s, QString::fromUtf8(c.value)) << c.name;
    }
}

TEST(NXmlUtils, ReadChildCDataEmptyVersusNull)
{
    const XmlNode root = LoadXMLRoot(QStringLiteral("<R><T>only text</T><C>a<![CDATA[b]]>c<![CDATA[d]]></C></R>"));
    // A child with only text is found but has no CDATA, so its value is an empty string, not null;
    // only the CDATA of C is collected, giving "bd".
    const QVariant textOnly = ReadChildCData(root, QStringLiteral("t"));
    EXPECT_FALSE(textOnly.isNull());
    EXPECT_EQ(textOnly.toString(), QString());
    EXPECT_EQ(ReadChildCData(root, QStringLiteral("C")).toString(), QStringLiteral("bd"));
    EXPECT_TRUE(ReadChildCData(root, QStringLiteral("missing")).isNull());
    EXPECT_TRUE(ReadChildCData(XmlNode(), QStringLiteral("T")).isNull());
}

TEST(NXmlUtils, WriteChildCDataTable)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        // Fresh child, written twice: one section with the second value.
        {"<R/>", "<R><P><![CDATA[2]]></P></R>"},
        // An existing single CDATA child is overwritten in place.
        {"<R><p><![CDATA[old]]></p></R>", "<R><p><![CDATA[2]]></p></R>"},
        // Several children are replaced.
        {"<R><P>a<b/><![CDATA[c]]></P></R>", "<R><P><![CDATA[2]]></P></R>"},
        // The first write keeps the lone text child; the second sees two
        // children and replaces them.
        {"<R><P>keep</P></R>", "<R><P><![CDATA[2]]></P></R>"},
    };
    for (const Case& c : cases) {
        const XmlNode root = LoadXMLRoot(QString::fromUtf8(c.before));
        // An int is accepted as the value too; the string write after it must replace whatever
        // this write left.
        WriteChildCData(root, QStringLiteral("P"), 1);
        WriteChildCData(root, QStringLiteral("P"), QStringLiteral("2"));
        EXPECT_EQ(XmlText(root), QString::fromUtf8(c.after)) << c.before;
    }
    // A lone child of another kind stays before the new section.
    const XmlNode root = LoadXMLRoot(QStringLiteral("<R><P>keep</P></R>"));
    // One write only: "p" finds P regardless of case, and the single text child is kept ahead of
    // the new section.
    WriteChildCData(root, QStringLiteral("p"), QStringLiteral("v"));
    EXPECT_EQ(XmlText(root), QStringLiteral("<R><P>keep<![CDATA[v]]></P></R>"));
}

TEST(NXmlUtils, AttributesTable)
{
    const XmlNode root = LoadXMLRoot(QStringLiteral("<R full=\"v\" empty=\"\" amp=\"a&amp;b\"/>"));
    struct Case {
        const char* name;
        bool present;
        const char* value;
        bool notEmpty;
    };
    // Attribute names are case-sensitive, unlike child lookups, so "FULL" is not found; entities
    // are decoded ("a&b"); ReadAttrNotEmpty fails on an empty value yet still sets the string to
    // it; ReadAttrDef returns the given default 7 when the attribute is absent.
    const Case cases[] = {
        {"full", true, "v", true},  {"empty", true, "", false},    {"amp", true, "a&b", true},
        {"FULL", false, "", false}, {"missing", false, "", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        QVariant v;
        EXPECT_EQ(ReadAttr(root, name, v), c.present) << c.name;
        EXPECT_EQ(v.isNull(), !c.present) << c.name;
        QString s = QStringLiteral("junk");
        EXPECT_EQ(ReadAttrStr(root, name, s), c.present) << c.name;
        EXPECT_EQ(s, QString::fromUtf8(c.value)) << c.name;
        s = QStringLiteral("junk");
        EXPECT_EQ(ReadAttrNotEmpty(root, name, s), c.notEmpty) << c.name;
        EXPECT_EQ(s, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(ReadAttrDef(root, name, 7), c.present ? QVariant(QString::fromUtf8(c.value)) : QVariant(7)) << c.name;
        if (c.present) {
            EXPECT_EQ(ReadAttrReq(root, name).toString(), QString::fromUtf8(c.value));
        }
    }
    try {
        ReadAttrReq(root, QStringLiteral("missing"));
        FAIL();
    } catch (const errors::Exception& e) {
        // The message names both the node and the missing attribute.
        EXPECT_EQ(e.Message(), QStringLiteral("XMLPr: XML node \"R\" has no attribute \"missing\""));
    }
}

TEST(NXmlUtils, ChildElementsEnumerator)
{
    EXPECT_TRUE(Names(LoadXMLRoot(QStringLiteral("<R>text<!--c--></R>"))).isEmpty());
    EXPECT_TRUE(Names(XmlNode()).isEmpty());
    EXPECT_EQ(Names(LoadXMLRoot(QStringLiteral("<R>t<a/><!--c--><b><x/></b></R>"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // The explicit form: Current is null after the end and the end is sticky.
    const XmlNode root = LoadXMLRoot(QStringLiteral("<R>t<a/></R>"));
    TXMLChildNodeEnumerator e = ChildElements(root).GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    // Index counts every child node, so the text "t" at 0 puts the first element at 1.
    EXPECT_EQ(e.Index(), 1);
    EXPECT_EQ(e.Current().NodeName(), QStringLiteral("a"));
    // Children appended during the walk are visited.
    root.AppendElement(QStringLiteral("late"));
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current().NodeName(), QStringLiteral("late"));
    EXPECT_FALSE(e.MoveNext());
    EXPECT_TRUE(e.Current().IsNull());
    root.AppendElement(QStringLiteral("after-end"));
    // The end stays final: a child added after it is not visited.
    EXPECT_FALSE(e.MoveNext());
}

TEST(NXmlUtils, NodeKeepsItsDocumentAlive)
{
    XmlNode child;
    {
        const XmlNode root = LoadXMLRoot(QStringLiteral("<R><C a=\"1\"><![CDATA[data]]></C></R>"));
        // The root goes out of scope here; the child keeps the document alive on its own.
        child = GetChildNode(root, QStringLiteral("C"));
    }
    EXPECT_EQ(child.Attribute(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(child.Text(), QStringLiteral("data"));
    EXPECT_EQ(child.OwnerDocument().DocumentElement().NodeName(), QStringLiteral("R"));
    EXPECT_EQ(child.Parent().NodeType(), XmlNode::ntElement);
    EXPECT_EQ(child.FirstChild().NodeType(), XmlNode::ntCData);

    const XmlNode mixed = LoadXMLRoot(QStringLiteral("<a>x<b>y<![CDATA[z]]></b><!--c-->w</a>"));
    // Text joins the text and CDATA of all descendants and skips comments.
    EXPECT_EQ(mixed.Text(), QStringLiteral("xyzw"));
    EXPECT_EQ(mixed.TextUtf8(), QByteArray("xyzw"));
}

TEST(NXmlUtils, DeepNestingNeedsNoDeepStack)
{
    // Two hundred thousand nested levels check that parsing, text collection, the tag search and
    // writing each work without recursing once per level.
    constexpr int depth = 200000;
    QByteArray text;
    // Each level takes seven bytes ("<a>" plus "</a>"); eight per level plus slack leaves room for
    // the middle part.
    text.reserve(depth * 8 + 64);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "<MESSAGE><![CDATA[deep]]></MESSAGE>x";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    const XmlNode root = LoadXMLRootUtf8(text);
    EXPECT_EQ(root.TextUtf8(), QByteArray("deepx"));
    // MESSAGE sits deep below the root, so the tag search looks through descendants.
    EXPECT_EQ(GetTagCDataText(root, QStringLiteral("MESSAGE")), QStringLiteral("deep"));
    // The written form has the input's length, so nothing is added or dropped.
    EXPECT_EQ(root.XmlUtf8().size(), text.size());
}
