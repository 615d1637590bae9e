/*
 * Tests a Base64 encoder and decoder in both directions: fixed pairs, a large random round trip
 * checked against Qt's own encoder, lenient decoding of white space and missing padding, and a
 * list of malformed inputs that must raise EConvertError.
 */
#include "support/Base64.h"

#include "platform/PlatformErrors.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

TEST(Base64, KnownVectorsBothWays)
{
    struct Case {
        QByteArray data;
        QByteArray text;
    };
    // Each pair runs both ways; the lengths 0 to 6 cover inputs that end with no padding, one "="
    // and two "=", and the last pair makes the text use both "+" and "/".
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {QByteArray::fromHex("fbff00"), "+/8A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(support::Base64Encode(c.data), c.text);
        EXPECT_EQ(support::Base64Decode(c.text), c.data) << c.text.constData();
    }
}

TEST(Base64, RoundTripOfLargeData)
{
    // 1000003 = 3·333334 + 1, so the last group holds one byte and the text must end in "==".
    QByteArray data(1000003, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (char& c : data)
        c = char(random.bounded(256));
    const QByteArray text = support::Base64Encode(data);
    EXPECT_EQ(text, data.toBase64());
    EXPECT_EQ(support::Base64Decode(text), data);
}

TEST(Base64, ToleratesWhiteSpaceAndMissingPadding)
{
    struct Case {
        QByteArray text;
        QByteArray data;
    };
    // Spaces, tabs and line breaks may fall anywhere, even inside the padding, and padding may be
    // left off ("Zm8" still gives "fo"); text that is only white space decodes to nothing.
    const Case cases[] = {
        {"  Zm9vYmFy\r\n", "foobar"},
        {"Zm9v\r\nYmFy\r\n", "foobar"},
        {"Zm 9v\tYg =\n=", "foob"},
        {"Zm8", "fo"},
        {"Zg", "f"},
        {" \r\n ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::Base64Decode(c.text), c.data) << c.text.constData();
}

TEST(Base64, InvalidTextRaisesConvertError)
{
    // Each text breaks one rule: a character outside the alphabet or above 0x7F, a single leftover
    // character, data after "=", too much padding, padding at the start, or a second group after
    // padding.
    for (const QByteArray& text :
         {QByteArray("Zm9v!"), QByteArray("Z"), QByteArray("Zg=a"), QByteArray("Z==="), QByteArray("=Zg="),
          QByteArray("Zm9v===="), QByteArray("Zm9-"), QByteArray("Zm9v\xd0\xaf"), QByteArray("Zg==Zg==")})
        EXPECT_THROW(support::Base64Decode(text), errors::EConvertError) << text.constData();
}

} // namespace
