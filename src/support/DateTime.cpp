/*
 * Converts between DateTime's millisecond count and calendar values through Julian day numbers
 * measured from the zero date. Components become days since 30.12.1899 times MSecsPerDay plus
 * milliseconds of the day; Date, MSecOfDay and Time reverse this with floor division, so a value
 * before the zero date falls on an earlier date with a non-negative time of day. The text forms
 * are built from two-digit parts and the fixed separators, and Now reads whichever clock ClockHook
 * currently holds.
 */
#include "support/DateTime.h"

#include "platform/PlatformErrors.h"

namespace support {

namespace {

// Julian day of the zero date-time, 30.12.1899.
const int64_t ZeroJulianDay = QDate(1899, 12, 30).toJulianDay();

// Rounds towards minus infinity: FloorDiv(-1, 86400000) is -1 where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString TwoDigits(int value) { return QString::number(value).rightJustified(2, u'0'); }

[[noreturn]] void RaiseEncodeError() { throw errors::EConvertError(QStringLiteral("Invalid argument to date encode")); }

} // namespace

bool DateTime::TryFromComponents(int year, int month, int day, int hour, int minute, int second, int msec,
                                 DateTime& result)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, msec))
        return false;
    // 31.12.1899 12:00 gives 1 day and 43200000 ms, so 129600000 ms in all.
    const int64_t days = QDate(year, month, day).toJulianDay() - ZeroJulianDay;
    const int64_t msOfDay = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    result = DateTime(days * MSecsPerDay + msOfDay);
    return true;
}

DateTime DateTime::FromComponents(int year, int month, int day, int hour, int minute, int second, int msec)
{
    DateTime result;
    if (!TryFromComponents(year, month, day, hour, minute, second, msec, result))
        RaiseEncodeError();
    return result;
}

DateTime DateTime::FromDateAndTime(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        RaiseEncodeError();
    return FromComponents(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                          time.msec());
}

DateTime DateTime::FromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        RaiseEncodeError();
    // Converted to local time first, since DateTime keeps only a wall-clock reading.
    const QDateTime local = value.toLocalTime();
    return FromDateAndTime(local.date(), local.time());
}

QDateTime DateTime::ToQDateTime() const { return QDateTime(Date(), Time(), Qt::LocalTime); }

QDate DateTime::Date() const { return QDate::fromJulianDay(ZeroJulianDay + FloorDiv(FMSecs, MSecsPerDay)); }

// For -1 ms the date is 29.12.1899 and MSecOfDay is 86399999.
int64_t DateTime::MSecOfDay() const { return FMSecs - FloorDiv(FMSecs, MSecsPerDay) * MSecsPerDay; }

QTime DateTime::Time() const { return QTime::fromMSecsSinceStartOfDay(int(MSecOfDay())); }

QString DateTime::ToDateString() const
{
    const QDate date = Date();
    return TwoDigits(date.day()) + DateSeparator + TwoDigits(date.month()) + DateSeparator
        + QString::number(date.year()).rightJustified(4, u'0');
}

QString DateTime::ToTimeString() const
{
    const QTime time = Time();
    return TwoDigits(time.hour()) + TimeSeparator + TwoDigits(time.minute()) + TimeSeparator + TwoDigits(time.second());
}

QString DateTime::ToString() const
{
    // A value at exactly midnight prints its date alone.
    if (MSecOfDay() == 0)
        return ToDateString();
    return ToDateString() + u' ' + ToTimeString();
}

DateTime SystemClock::Now() const { return DateTime::FromQDateTime(QDateTime::currentDateTime()); }

platform::THook<IClock>& ClockHook()
{
    // Both are created on the first call; the hook starts out holding the system clock.
    static SystemClock systemClock;
    static platform::THook<IClock> hook(systemClock);
    return hook;
}

DateTime Now() { return Clock().Now(); }

} // namespace support
