/*
 * Checks the conversion between text and the ANSI code page in both directions. Mapped characters
 * become one byte each and come back unchanged. Characters without a byte, code points outside the
 * 16-bit range and lone surrogates each become a single '?'. Every byte but 0x98 decodes to one
 * character that encodes back to it.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, Cp1251BothWays)
{
    struct Case {
        QString text;
        QByteArray bytes;
        QString back;
    };
    // The emoji is two UTF-16 units yet yields one '?', and the lone surrogate 0xD800 also yields
    // one '?'.
    const Case cases[] = {
        {QString(), QByteArray(), QString()},
        {QStringLiteral("abc 123"), "abc 123", QStringLiteral("abc 123")},
        {QStringLiteral("ПарольЁё"), QByteArray::fromHex("cfe0f0eeebfca8b8"), QStringLiteral("ПарольЁё")},
        {QStringLiteral("€№"), QByteArray::fromHex("88b9"), QStringLiteral("€№")},
        {QStringLiteral("a中b"), "a?b", QStringLiteral("a?b")},
        {QStringLiteral("x") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("y"), "x?y", QStringLiteral("x?y")},
        {QStringLiteral("z") + QChar(0xD800) + QStringLiteral("z"), "z?z", QStringLiteral("z?z")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToAnsiCodePage(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(platform::FromAnsiCodePage(c.bytes), c.back) << c.text.toStdString();
    }
    // A long text of unmappable characters gives exactly one '?' per character, here 10000 bytes.
    EXPECT_EQ(platform::ToAnsiCodePage(QString(10000, QChar(0x4E2D))), QByteArray(10000, '?'));
    // 0x98 has no character, so it decodes to the replacement character U+FFFD.
    EXPECT_EQ(platform::FromAnsiCodePage(QByteArray("\x98", 1)), QString(QChar(0xFFFD)));
}

// Every byte but 0x98 has a character of its own, which gives the byte back.
TEST(CodePage, EveryByteButOneGoesThereAndBack)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString text = platform::FromAnsiCodePage(byte);
        // Even 0x98 decodes to exactly one character; only the round trip is skipped for it.
        ASSERT_EQ(text.size(), 1) << b;
        if (b == 0x98)
            continue;
        EXPECT_NE(text[0], QChar(0xFFFD)) << b;
        EXPECT_EQ(platform::ToAnsiCodePage(text), byte) << b;
    }
}

} // namespace
