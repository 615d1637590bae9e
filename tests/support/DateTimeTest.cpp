/*
 * Tests the project's DateTime, a signed millisecond count whose zero is 30.12.1899 00:00. It
 * covers the fixed dd.MM.yyyy and HH:mm:ss formats, splitting into date and time parts,
 * arithmetic, impossible components raising EConvertError, conversion to and from QDateTime, and a
 * clock that a test can fix.
 */
#include "support/DateTime.h"

#include "platform/PlatformErrors.h"
#include "testkit/FixedClock.h"

#include <gtest/gtest.h>

namespace {

using support::DateTime;

TEST(DateTime, FixedFormats)
{
    struct Case {
        DateTime value;
        const char* date;
        const char* time;
        const char* both;
    };
    // ToString drops the time only at exact midnight: one millisecond later the time is printed.
    // The default value is the zero point, 30.12.1899.
    const Case cases[] = {
        {DateTime::FromComponents(2025, 10, 7, 14, 3, 59), "07.10.2025", "14:03:59", "07.10.2025 14:03:59"},
        {DateTime::FromComponents(2025, 10, 7), "07.10.2025", "00:00:00", "07.10.2025"},
        {DateTime::FromComponents(2025, 10, 7, 0, 0, 0, 1), "07.10.2025", "00:00:00", "07.10.2025 00:00:00"},
        {DateTime::FromComponents(1, 1, 1, 23, 59, 59, 999), "01.01.0001", "23:59:59", "01.01.0001 23:59:59"},
        {DateTime::FromComponents(1899, 12, 29, 12), "29.12.1899", "12:00:00", "29.12.1899 12:00:00"},
        {DateTime(), "30.12.1899", "00:00:00", "30.12.1899"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToDateString(), QString::fromUtf8(c.date));
        EXPECT_EQ(c.value.ToTimeString(), QString::fromUtf8(c.time));
        EXPECT_EQ(c.value.ToString(), QString::fromUtf8(c.both));
    }
}

TEST(DateTime, ComponentsAndParts)
{
    // 18:00 on the day before zero is 6 h early: −21600000 + 250 ms. The time part still reads
    // 18:00:00.250, so the time of day is measured forward from the start of its own day even for
    // negative values.
    const DateTime before = DateTime::FromComponents(1899, 12, 29, 18, 0, 0, 250);
    EXPECT_EQ(before.MSecs(), -6 * 3600 * 1000 + 250);
    EXPECT_EQ(before.Date(), QDate(1899, 12, 29));
    EXPECT_EQ(before.Time(), QTime(18, 0, 0, 250));
    EXPECT_EQ(before.TimePart().MSecs(), (18 * 3600) * 1000 + 250);
    EXPECT_FALSE(before.TimePart().HasDatePart());
    EXPECT_TRUE(before.HasDatePart());

    // 2024 is a leap year, so the millisecond after 23:59:59.999 on 29 February is 1 March.
    const DateTime a = DateTime::FromComponents(2024, 2, 29, 23, 59, 59, 999);
    EXPECT_EQ(a.AddMSecs(1), DateTime::FromComponents(2024, 3, 1));
    EXPECT_EQ(a.DatePart().AddDays(1).AddMSecs(-1), a);
    EXPECT_LT(a, a.AddMSecs(1));
    EXPECT_EQ(a.MSecsTo(a.AddDays(2)), 2 * DateTime::MSecsPerDay);
    EXPECT_EQ(DateTime::FromComponents(1899, 12, 31).MSecs(), DateTime::MSecsPerDay);
}

TEST(DateTime, ImpossibleValuesRaise)
{
    // Month 13, 29 February in a non-leap year, hour 25, year 10000 and an invalid QDateTime all
    // raise.
    EXPECT_THROW(DateTime::FromComponents(2025, 13, 1), errors::EConvertError);
    EXPECT_THROW(DateTime::FromComponents(2025, 2, 29), errors::EConvertError);
    EXPECT_THROW(DateTime::FromComponents(2025, 1, 1, 25), errors::EConvertError);
    EXPECT_THROW(DateTime::FromComponents(10000, 1, 1), errors::EConvertError);
    EXPECT_THROW(DateTime::FromQDateTime(QDateTime()), errors::EConvertError);
}

TEST(DateTime, QDateTimeRoundTripKeepsMilliseconds)
{
    const QDateTime moment(QDate(2023, 7, 15), QTime(9, 41, 7, 123), Qt::LocalTime);
    const DateTime value = DateTime::FromQDateTime(moment);
    EXPECT_EQ(value, DateTime::FromComponents(2023, 7, 15, 9, 41, 7, 123));
    EXPECT_EQ(value.ToQDateTime(), moment);
    // A UTC moment is taken at its local wall-clock reading.
    EXPECT_EQ(DateTime::FromQDateTime(moment.toUTC()), value);
}

TEST(DateTime, ClockCanBeFixed)
{
    const DateTime fixed = DateTime::FromComponents(2020, 1, 2, 3, 4, 5);
    {
        testkit::FixedClock clock(fixed);
        EXPECT_EQ(support::Now(), fixed);
    }
    // Once the FixedClock is gone, Now follows the real clock again; 5000 ms allows for a slow
    // machine.
    const DateTime before = DateTime::FromQDateTime(QDateTime::currentDateTime());
    const DateTime now = support::Now();
    EXPECT_LE(before, now);
    EXPECT_LT(before.MSecsTo(now), 5000);
}

} // namespace
