// Raw-text helpers: values between marks and CDATA contents found by plain
// string search.
#include "support/XmlRawText.h"

#include "platform/PlatformErrors.h"

#include <gtest/gtest.h>

using namespace support;

TEST(XmlRawText, ExtractBetweenTable)
{
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        bool ok;
        const char* value;
    };
    const Case cases[] = {
        {"<r job_id=\"42\" x=\"1\"/>", "job_id=\"", "\"", true, "42"},
        {"ab[]cd", "[", "]", true, ""},
        {"a]b[c", "[", "]", false, ""}, // end mark only before the start mark
        {"abc", "[", "]", false, ""},
        {"a[bc", "[", "]", false, ""},
        {"[x][y]", "[", "]", true, "x"},
    };
    // The end mark is searched only after the start mark, the first match wins, and the value is
    // cleared on failure.
    for (const Case& c : cases) {
        QString v = QStringLiteral("junk");
        EXPECT_EQ(ExtractBetween(QString::fromUtf8(c.text), QString::fromUtf8(c.start), QString::fromUtf8(c.end), v),
                  c.ok)
            << c.text;
        EXPECT_EQ(v, QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(XmlRawText, ExtractValAndIntVal)
{
    const QString reply = QStringLiteral("<job job_id=\"1234\" state=\"x1\"/>");
    EXPECT_EQ(ExtractIntVal(reply, QStringLiteral("job_id=\""), QStringLiteral("\"")), 1234);
    // A value that is not a whole number raises a conversion error.
    EXPECT_THROW(ExtractIntVal(reply, QStringLiteral("state=\""), QStringLiteral("\"")), errors::EConvertError);
    // Marks in the wrong order, or missing: the format error.
    const char* starts[] = {"[", "missing"};
    // Both functions raise the same format error when the marks are missing or in the wrong order.
    for (const char* start : starts) {
        for (int asInt = 0; asInt < 2; ++asInt) {
            try {
                const QString text = QStringLiteral("a]b[c");
                if (asInt)
                    ExtractIntVal(text, QString::fromUtf8(start), QStringLiteral("]"));
                else
                    ExtractVal(text, QString::fromUtf8(start), QStringLiteral("]"));
                ADD_FAILURE() << start;
            } catch (const errors::Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("XMLPr.ExtractVal:\rXML format error!")) << start;
            }
        }
    }
}

TEST(XmlRawText, ExtractCDataTable)
{
    struct Case {
        const char* text;
        bool ok;
        const char* value;
    };
    // The element's content must begin at once with a CDATA section: leading text or a space means
    // false, not an error; the tag is case-sensitive; text after the section is entity-decoded and
    // appended, with decimal references also beyond the BMP; a RESULT without CDATA is passed over
    // for the next one.
    const Case cases[] = {
        {"<x><RESULT><![CDATA[ab]]>&amp;c</RESULT></x>", true, "ab&c"},
        {"<RESULT><![CDATA[]]></RESULT>", true, ""},
        {"<RESULT><![CDATA[a<b>]]>&lt;&gt;&quot;&#1078;&#128512;<![CDATA[z]]></RESULT>", true, "a<b><>\"ж😀z"},
        {"<RESULT>plain text</RESULT>", false, ""},
        {"<RESULT> <![CDATA[x]]></RESULT>", false, ""},
        {"<result><![CDATA[x]]></result>", false, ""},
        {"<RESULT>plain</RESULT><RESULT><![CDATA[second]]></RESULT>", true, "second"},
    };
    for (const Case& c : cases) {
        QString v = QStringLiteral("junk");
        EXPECT_EQ(ExtractCData(QString::fromUtf8(c.text), QStringLiteral("RESULT"), v), c.ok) << c.text;
        EXPECT_EQ(v, QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(XmlRawText, ExtractCDataFailures)
{
    const char* invalid[] = {
        "<RESULT><![CDATA[never closed",
        "<RESULT><![CDATA[x]]></OTHER>",
        "<RESULT><![CDATA[x]]>",
        "<RESULT><![CDATA[x]]>&amp",
    };
    // Content that opens with CDATA but is not properly closed raises "Invalid XML format".
    for (const char* text : invalid) {
        QString v;
        try {
            ExtractCData(QString::fromUtf8(text), QStringLiteral("RESULT"), v);
            ADD_FAILURE() << text;
        } catch (const errors::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid XML format")) << text;
        }
    }
    // Unsupported references raise a conversion error: &apos;, hex form, empty, zero, out-of-range
    // numbers and a space after "&".
    const char* badReferences[] = {
        "<RESULT><![CDATA[x]]>&apos;</RESULT>",
        "<RESULT><![CDATA[x]]>&#x41;</RESULT>",
        "<RESULT><![CDATA[x]]>&#;</RESULT>",
        "<RESULT><![CDATA[x]]>&#0;</RESULT>",
        "<RESULT><![CDATA[x]]>&#99999999999;</RESULT>",
        "<RESULT><![CDATA[x]]>& x;</RESULT>",
    };
    for (const char* text : badReferences) {
        QString v;
        EXPECT_THROW(ExtractCData(QString::fromUtf8(text), QStringLiteral("RESULT"), v), errors::EConvertError) << text;
    }
    QString v;
    try {
        ExtractCData(QStringLiteral("<RESULT><![CDATA[x]]>&bad;</RESULT>"), QStringLiteral("RESULT"), v);
        FAIL();
    } catch (const errors::EConvertError& e) {
        // Position 21 is the zero-based index of the "&": 8 for "<RESULT>", 9 for "<![CDATA[", 1
        // for "x" and 3 for "]]>".
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid HTML encoded character (&bad;) at position 21"));
    }
}

TEST(XmlRawText, ReadXMLTextStopsOnMarkup)
{
    const QString text = QStringLiteral("ab&amp;<![CDATA[c]]>d<e>");
    qsizetype pos = 0;
    QString value = QStringLiteral(">");
    // Text is appended to the existing value, entities are decoded and CDATA content is taken, and
    // reading stops at the "<" of the first other tag, leaving pos on it.
    ReadXMLText(text, pos, value);
    EXPECT_EQ(value, QStringLiteral(">ab&cd"));
    EXPECT_EQ(pos, text.indexOf(u"<e>"));

    // At the end of the text nothing is read and pos stays put.
    pos = text.size();
    ReadXMLText(text, pos, value);
    EXPECT_EQ(pos, text.size());
}
