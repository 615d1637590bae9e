// ENError: the marker form, errors built from server responses, ignore
// parameters read from error documents and written into task documents.
#include "errors/ENError.h"

#include "platform/PlatformErrors.h"
#include "support/NXmlUtils.h"

#include <gtest/gtest.h>

using namespace errors;
using support::XmlNode;

namespace {

// Prefix that CreateFromServerResult puts before a plain-text response in Message; it ends in a
// carriage return, so the response text follows on its own line.
const QString ServerErrorPrefix = QStringLiteral("Произошла серверная ошибка \r");

// Builds a fresh TASK root, lets the error write its ignore requests into it and returns the whole
// document as text, so tests compare complete XML; codeOnly is passed through unchanged.
QString TaskWithIgnores(const ENError& e, bool codeOnly)
{
    const XmlNode task = support::NewXMLRoot(QStringLiteral("TASK"));
    e.AssignIgnoreParams(task, codeOnly);
    return support::XmlText(task);
}

} // namespace

TEST(ENError, MarkerFormTable)
{
    struct Case {
        const char* text;
        const char* msg;
        const char* info;
        const char* params;
    };
    // Text before <ALTERMSG> is the main text, text after it up to <EXINFO> is the info, and text
    // after <EXINFO> is the params; an <EXINFO> that comes before <ALTERMSG> is not split off, so
    // "A<EXINFO>C<ALTERMSG>B" keeps "A<EXINFO>C" as its main text.
    const Case cases[] = {
        {"A", "A", "", ""},
        {"A<ALTERMSG>B<EXINFO>C", "A", "B", "C"},
        {"A<EXINFO>C", "A", "", "C"},
        {"A<ALTERMSG>B", "A", "B", ""},
        {"A<EXINFO>C<ALTERMSG>B", "A<EXINFO>C", "B", ""},
        {"<ALTERMSG>B", "", "B", ""},
    };
    for (const Case& c : cases) {
        // Code -1 stands for no code here; such an error has no ignore list (null, not empty) and
        // no response data.
        const ENError e(QString::fromUtf8(c.text), -1);
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.text));
        EXPECT_EQ(e.Info(), QString::fromUtf8(c.info)) << c.text;
        EXPECT_EQ(e.AlterMsg(), e.Info());
        EXPECT_EQ(e.Params(), QString::fromUtf8(c.params)) << c.text;
        // An empty main text falls back to the whole message.
        EXPECT_EQ(e.Msg(), *c.msg ? QString::fromUtf8(c.msg) : e.Message()) << c.text;
        EXPECT_EQ(e.Code(), -1);
        EXPECT_EQ(e.IgnoreParams(), nullptr);
        EXPECT_FALSE(e.Ignorable());
        EXPECT_TRUE(e.ResponseData().isEmpty());
    }
}

TEST(ENError, ServerConnectionInvalidOnlyForAbortCode)
{
    // Only this one code makes the connection invalid; the neighbouring 0x80004005 and the small
    // codes below do not.
    EXPECT_TRUE(ENError(QStringLiteral("x"), static_cast<int32_t>(0x80004004u)).IsServerConnectionInvalid());
    for (int32_t code : {-1, 0, 8, static_cast<int32_t>(0x80004005u)})
        EXPECT_FALSE(ENError(QStringLiteral("x"), code).IsServerConnectionInvalid()) << code;
}

TEST(ENError, FromServerDocument)
{
    // The two CDATA sections of MESSAGE are joined, ALTERMSG is found even when nested inside <x>,
    // and only children named IGNORE_PARAMS are taken, so <other> is skipped; an empty PARAM
    // becomes a null QString.
    const QString doc = QStringLiteral(
        "<ERROR code=\"17\"><MESSAGE><![CDATA[Главное]]><![CDATA[ сообщение]]></MESSAGE>"
        "<x><ALTERMSG><![CDATA[details]]></ALTERMSG></x><PARAMS><![CDATA[p=1]]></PARAMS>"
        "<IGNORE_PARAMS><IGNORE_PARAMS CODE=\"17\" PARAM=\"a\"/><other CODE=\"9\" PARAM=\"z\"/>"
        "<IGNORE_PARAMS CODE=\"18\" PARAM=\"\"/></IGNORE_PARAMS></ERROR>");
    const ENError e = ENError::CreateFromServerResult(doc);
    EXPECT_EQ(e.Code(), 17);
    // For a document, Message and ResponseData both keep the raw text unchanged, unlike plain
    // text, where Message gets the prefix.
    EXPECT_EQ(e.Message(), doc);
    EXPECT_EQ(e.ResponseData(), doc);
    EXPECT_EQ(e.Msg(), QStringLiteral("Главное сообщение"));
    EXPECT_EQ(e.Info(), QStringLiteral("details"));
    EXPECT_EQ(e.Params(), QStringLiteral("p=1"));
    EXPECT_TRUE(e.Ignorable());
    ASSERT_NE(e.IgnoreParams(), nullptr);
    EXPECT_EQ(*e.IgnoreParams(),
              (TIgnoreParams{{{QStringLiteral("17"), QStringLiteral("a")}, {QStringLiteral("18"), QString()}}}));
    // With codeOnly false each entry is written with id and param, in document order; with
    // codeOnly true only the ids are written.
    EXPECT_EQ(TaskWithIgnores(e, false),
              QStringLiteral("<TASK><ignore_exception id=\"17\" param=\"a\"/>"
                             "<ignore_exception id=\"18\" param=\"\"/></TASK>"));
    EXPECT_EQ(TaskWithIgnores(e, true),
              QStringLiteral("<TASK><ignore_exception id=\"17\"/><ignore_exception id=\"18\"/></TASK>"));
}

TEST(ENError, FromServerDocumentCodeTable)
{
    struct Case {
        const char* doc;
        int code;
    };
    // A non-zero numeric code attribute wins (3 over ZUV-0042); a code of 0 lets an upper-case
    // "ZUV-0042" in the message give 42; a missing or non-numeric code, "ZUV-12" and lower case
    // all give -1.
    const Case cases[] = {
        {"<E code=\"-5\"/>", -5},
        {"<E/>", -1},
        {"<E code=\"abc\"/>", -1},
        {"<E code=\"0\"><MESSAGE><![CDATA[ZUV-0042: lock]]></MESSAGE></E>", 42},
        {"<E><MESSAGE><![CDATA[ZUV-12: x]]></MESSAGE></E>", -1},
        {"<E><MESSAGE><![CDATA[zuv-0042]]></MESSAGE></E>", -1},
        {"<E code=\"3\"><MESSAGE><![CDATA[ZUV-0042]]></MESSAGE></E>", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ENError::CreateFromServerResult(QString::fromUtf8(c.doc)).Code(), c.code) << c.doc;
}

TEST(ENError, FromServerDocumentEdges)
{
    // Empty IGNORE_PARAMS block: ignorable, empty list.
    const ENError empty = ENError::CreateFromServerResult(
        QStringLiteral("<ERROR code=\"5\"><MESSAGE><![CDATA[m]]></MESSAGE><IGNORE_PARAMS/></ERROR>"));
    EXPECT_TRUE(empty.Ignorable());
    ASSERT_NE(empty.IgnoreParams(), nullptr);
    EXPECT_TRUE(empty.IgnoreParams()->isEmpty());
    // An empty list still writes one request carrying the error's own code 5, without a param
    // attribute.
    EXPECT_EQ(TaskWithIgnores(empty, false), QStringLiteral("<TASK><ignore_exception id=\"5\"/></TASK>"));

    // No MESSAGE: Msg falls back to the raw document; the block's name is exact.
    const QString noMessage = QStringLiteral("<ERROR code=\"5\"><ignore_params/></ERROR>");
    // The lower-case block does not match, so the error is not ignorable, yet a parsed document
    // always gets a non-null list.
    const ENError e = ENError::CreateFromServerResult(noMessage);
    EXPECT_EQ(e.Msg(), noMessage);
    EXPECT_FALSE(e.Ignorable());
    ASSERT_NE(e.IgnoreParams(), nullptr);
    EXPECT_TRUE(e.IgnoreParams()->isEmpty());

    // Entries with empty codes are not written; the error's own code is.
    ENError blank = ENError::CreateFromServerResult(
        QStringLiteral("<E><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"\" PARAM=\"p\"/></IGNORE_PARAMS></E>"));
    EXPECT_EQ(TaskWithIgnores(blank, false), QStringLiteral("<TASK><ignore_exception id=\"-1\"/></TASK>"));

    // An entry without CODE or PARAM fails the construction.
    for (const char* entry : {"<IGNORE_PARAMS PARAM=\"p\"/>", "<IGNORE_PARAMS CODE=\"1\"/>"}) {
        const QString doc = QStringLiteral("<E><IGNORE_PARAMS>%1</IGNORE_PARAMS></E>").arg(QString::fromUtf8(entry));
        EXPECT_THROW(ENError::CreateFromServerResult(doc), EVariantError) << entry;
    }
}

TEST(ENError, FromPlainText)
{
    struct Case {
        const char* text;
        int code;
    };
    // The code comes from a leading upper-case "ZUV-" and its digits: "ZUV-0042" gives 42 and
    // "ZUV-7" gives 7, while "ZUV-12" gives -1; text that is not a well-formed document, such as
    // "<broken", is read as plain text.
    const Case cases[] = {
        {"ZUV-0042: нет доступа", 42},
        {"ZUV-12: short", -1},
        {"ZUV-7", 7},
        {"zuv-0042: lower case", -1},
        {"Internal error <ALTERMSG>alt", -1},
        {"", -1},
        {"<broken", -1},
        // Markup inside a plain text does not make it a document.
        {"ZUV-0042: ошибка в <b>x</b>", 42},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const ENError e = ENError::CreateFromServerResult(text);
        EXPECT_EQ(e.Code(), c.code) << c.text;
        // The plain text is kept raw in ResponseData, while Message and Msg begin with the prefix.
        EXPECT_EQ(e.Message(), ServerErrorPrefix + text);
        EXPECT_TRUE(e.Msg().startsWith(ServerErrorPrefix)) << c.text;
        EXPECT_EQ(e.ResponseData(), text);
        EXPECT_FALSE(e.Ignorable());
        ASSERT_NE(e.IgnoreParams(), nullptr);
        EXPECT_TRUE(e.IgnoreParams()->isEmpty());
    }
    // The marker form applies to the plain text.
    const ENError marked = ENError::CreateFromServerResult(QStringLiteral("Internal<ALTERMSG>alt"));
    // The marker split runs on the prefixed text, so the main text becomes the prefix plus
    // "Internal".
    EXPECT_EQ(marked.Msg(), ServerErrorPrefix + QStringLiteral("Internal"));
    EXPECT_EQ(marked.Info(), QStringLiteral("alt"));
}

TEST(ENError, AssignIgnoreParamsNullVersusEmptyList)
{
    // With a null list nothing is written, not even the error's own code, whereas an empty list
    // writes that code alone.
    EXPECT_EQ(TaskWithIgnores(ENError(QStringLiteral("x"), -1), false), QStringLiteral("<TASK/>"));

    ENError withList(QStringLiteral("s"), QStringLiteral("m"), QString(), 8);
    withList.AddIgnoreParam(QStringLiteral("8"), QStringLiteral("p"));
    // The same pair is added twice and kept twice: duplicates are neither merged nor dropped.
    withList.AddIgnoreParam(QStringLiteral("8"), QStringLiteral("p"));
    EXPECT_EQ(TaskWithIgnores(withList, false),
              QStringLiteral("<TASK><ignore_exception id=\"8\" param=\"p\"/>"
                             "<ignore_exception id=\"8\" param=\"p\"/></TASK>"));

    // The request goes after the task's existing children.
    const XmlNode task = support::LoadXMLRoot(QStringLiteral("<TASK><A/></TASK>"));
    // Appends a single ignore_exception element and returns it; a null param is written as an
    // empty attribute.
    const XmlNode added = TIgnoreParams::AssignParam(task, QStringLiteral("3"), QString());
    EXPECT_EQ(added, task.LastChild());
    EXPECT_EQ(support::XmlText(task), QStringLiteral("<TASK><A/><ignore_exception id=\"3\" param=\"\"/></TASK>"));
}
