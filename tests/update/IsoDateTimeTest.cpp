/*
 * Checks the ISO text form of the date-time type in both directions, what bad text throws and with
 * which message, and the rounding of a time into the even-second range that the packed file time
 * can hold.
 */
#include "update/IsoDateTime.h"

#include "platform/PlatformErrors.h"

#include <gtest/gtest.h>

using namespace update;
using support::DateTime;

TEST(IsoDateTime, Writing)
{
    // An empty value writes nothing, and a whole-day value writes its date only. A value on
    // 1899-12-30 writes its time only. Years below 1000 are padded to four digits, and a written
    // time always has three millisecond digits.
    const std::pair<DateTime, QString> cases[] = {
        {DateTime(), ""},
        {DateTime::FromComponents(2024, 3, 5), "2024-03-05"},
        {DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 12), "2024-03-05T07:08:09.012"},
        {DateTime::FromComponents(1899, 12, 30, 23, 59, 59, 999), "23:59:59.999"},
        {DateTime::FromComponents(1899, 12, 30, 0, 0, 0, 1), "00:00:00.001"},
        {DateTime::FromComponents(999, 1, 2, 0, 0, 1), "0999-01-02T00:00:01.000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DateTimeToISO(value), text) << text.toStdString();
}

TEST(IsoDateTime, Reading)
{
    // The digits after the point are read as a count of milliseconds, not as a fraction: ".5"
    // gives 5 ms. A zone suffix is accepted and does not move the value.
    const std::pair<QString, DateTime> cases[] = {
        {"", DateTime()},
        {"2024-03-05", DateTime::FromComponents(2024, 3, 5)},
        {"2024/03/05", DateTime::FromComponents(2024, 3, 5)}, // separators are not checked
        {"07:08:09.123", DateTime::FromComponents(1899, 12, 30, 7, 8, 9, 123)},
        {"2024-03-05T07:08:09.5", DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 5)},
        {"2024-03-05T07:08:09.12", DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 12)},
        {"2024-03-05T07:08:09.123", DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 123)},
        {"2024-03-05T07:08:09.123Z", DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 123)},
        {"2024-03-05T07:08:09.123+03:00", DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 123)},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ISOToDateTime(text), value) << text.toStdString();
    for (const DateTime& v :
         {DateTime::FromComponents(2107, 12, 31, 23, 59, 58, 7), DateTime::FromComponents(1980, 1, 1)})
        EXPECT_EQ(ISOToDateTime(DateTimeToISO(v)), v);
}

TEST(IsoDateTime, ReadingErrors)
{
    // These malformed shapes must throw the base exception with the text quoted in its message,
    // and never EConvertError; the next loop expects EConvertError for well-shaped text with an
    // impossible field, such as month 13 or 29 February 2023.
    for (const char* text : {"2024-03-05T07:08:09", "2024-03-05T07:08:09.123+03:00:", "x", "2024-03-05 "}) {
        try {
            ISOToDateTime(QString::fromUtf8(text));
            FAIL() << text;
        } catch (const errors::EConvertError&) {
            FAIL() << "wrong class for " << text;
        } catch (const errors::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Can not convert string to TDateTime: ") + QString::fromUtf8(text));
        }
    }
    for (const char* text : {"2024-13-05", "2024-03-05T25:08:09.123", "2024-0y-05", "07:08:09.abc", "2023-02-29"})
        EXPECT_THROW(ISOToDateTime(QString::fromUtf8(text)), errors::EConvertError) << text;
}

TEST(IsoDateTime, PackedFileTimeKeepsEvenSecondsInItsYears)
{
    // Seconds round down to an even second: 9.123 becomes 8, and 8.999 stays 8. Times before 1980,
    // from 2108 on, or empty give no value.
    EXPECT_EQ(PackedFileTime(DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 123)),
              DateTime::FromComponents(2024, 3, 5, 7, 8, 8));
    EXPECT_EQ(PackedFileTime(DateTime::FromComponents(2024, 3, 5, 7, 8, 8, 999)),
              DateTime::FromComponents(2024, 3, 5, 7, 8, 8));
    EXPECT_EQ(PackedFileTime(DateTime::FromComponents(1980, 1, 1)), DateTime::FromComponents(1980, 1, 1));
    EXPECT_EQ(PackedFileTime(DateTime::FromComponents(2107, 12, 31, 23, 59, 59, 999)),
              DateTime::FromComponents(2107, 12, 31, 23, 59, 58));
    EXPECT_EQ(PackedFileTime(DateTime::FromComponents(1979, 12, 31, 23, 59, 59)), std::nullopt);
    EXPECT_EQ(PackedFileTime(DateTime::FromComponents(2108, 1, 1)), std::nullopt);
    EXPECT_EQ(PackedFileTime(DateTime()), std::nullopt);
}
