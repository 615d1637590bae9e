/*
 * Checks that the base exception's message and what() agree, that Abort raises an exception of
 * class EAbort, and how EOSError and TOsError report a real failed rename. It also checks which
 * text forms the text-to-integer conversion accepts and which it refuses.
 */
#include "platform/Files.h"
#include "platform/OsError.h"
#include "platform/PlatformErrors.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>


using namespace errors;

TEST(Exception, MessageAndWhatAgree)
{
    // what() is compared byte for byte with the same narrow literal, and after SetMessage it must
    // follow the new message.
    Exception e(QStringLiteral("Ошибка"));
    EXPECT_EQ(e.Message(), QStringLiteral("Ошибка"));
    EXPECT_STREQ(e.what(), "Ошибка");
    e.SetMessage(QStringLiteral("x"));
    EXPECT_STREQ(e.what(), "x");
}

TEST(Exception, SilentAbortIsAnException)
{
    try {
        Abort();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EAbort"));
        return;
    }
    // Reached only if Abort returned without throwing.
    FAIL();
}

TEST(PlatformErrors, OsErrorCarriesTheSystemsCodeAndText)
{
    // A real failure: renaming a file that is not there.
    testkit::TempDir dir;
    ASSERT_FALSE(platform::RenameNoReplace(dir.File("missing"), dir.File("other")));
    const platform::TOsError missing = platform::LastOsError();
    ASSERT_TRUE(missing.IsSet());
    EXPECT_TRUE(missing.IsNotFound());
    EXPECT_FALSE(missing.IsAlreadyExists());

    // With a context text, the message is the context, a colon and a space, then the system's text
    // for the code; without one, it is the system's text alone.
    EOSError e(missing.Code, QStringLiteral("open x"));
    EXPECT_EQ(e.ErrorCode(), missing.Code);
    EXPECT_EQ(e.Message(), QStringLiteral("open x: ") + platform::OsErrorText(missing.Code));
    EXPECT_EQ(EOSError(missing.Code).Message(), platform::OsErrorText(missing.Code));
    // The system's own words, then the code.
    const QString text = missing.Text();
    EXPECT_EQ(text, platform::OsErrorText(missing.Code));
    // The text holds the code's digits plus more than four other characters, so it is more than
    // the bare number.
    EXPECT_TRUE(text.contains(QString::number(missing.Code))) << text.toStdString();
    EXPECT_GT(text.size(), QString::number(missing.Code).size() + 4) << text.toStdString();
}

TEST(PlatformErrors, StrToIntTable)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Accepted forms are a leading sign and hex written with $ or 0x, where hex above INT32_MAX
    // wraps to a negative value. Refused forms are an empty text, a leading space, trailing
    // letters, a decimal beyond INT32_MAX and a lone sign. A minus applies to the wrapped value:
    // -0xFFFFFFFF is -(-1) = 1.
    const Case cases[] = {
        {"0", true, 0},
        {"4", true, 4},
        {"-12", true, -12},
        {"+7", true, 7},
        {"$FF", true, 255},
        {"0x80004004", true, static_cast<int>(0x80004004u)},
        {"", false, 0},
        {" 1", false, 0},
        {"1a", false, 0},
        {"2147483648", false, 0},
        {"-", false, 0},
        {"-$10", true, -16},
        {"-$80000000", true, INT32_MIN},
        {"-0xFFFFFFFF", true, 1},
    };
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(TryTextToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // On text it cannot read, such as abc, TextToInt throws EConvertError instead of returning a
    // flag.
    EXPECT_THROW(TextToInt(QStringLiteral("abc")), EConvertError);
}
