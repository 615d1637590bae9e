// An exact date-time value with millisecond resolution, and the clock.
//
// DateTime is a local wall-clock value (no time zone): a count of
// milliseconds from the zero date-time, 30.12.1899 00:00:00.000, which is also
// the default value. A value whose date is 30.12.1899 has "no date part" (a
// pure time). Values compare and subtract exactly.
//
// The process's fixed text formats:
//  date       "dd.mm.yyyy"      07.10.2025
//  time       "hh:mm:ss"        14:03:59
//  date-time  date + " " + time, except that a time of exactly midnight
//             (00:00:00.000) prints the date alone.
//
// IClock supplies "now"; Clock() is the process-wide clock: the system clock
// unless another was installed in ClockHook() (see platform/Hook.h), as tests
// do. The clock may be read from any thread. DateTime is a plain value.
#pragma once

#include "platform/Hook.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <compare>
#include <cstdint>

namespace support {

class DateTime {
public:
    static constexpr int64_t MSecsPerDay = 86400000;

    // The zero date-time 30.12.1899 00:00:00.000.
    constexpr DateTime() = default;

    // Milliseconds from the zero date-time (negative before it).
    static constexpr DateTime FromMSecs(int64_t msecs) { return DateTime(msecs); }
    constexpr int64_t MSecs() const { return FMSecs; }

    // Raises errors::EConvertError for an impossible date or time (years
    // 1 to 9999).
    static DateTime FromComponents(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                   int msec = 0);
    static bool TryFromComponents(int year, int month, int day, int hour, int minute, int second, int msec,
                                  DateTime& result);
    // Raises errors::EConvertError for an invalid date or time.
    static DateTime FromDateAndTime(const QDate& date, const QTime& time = QTime(0, 0));
    // The local wall-clock reading of the moment; raises errors::EConvertError
    // for an invalid value.
    static DateTime FromQDateTime(const QDateTime& value);

    // The moment of this wall-clock reading in the local time zone.
    QDateTime ToQDateTime() const;
    QDate Date() const;
    QTime Time() const;
    // Milliseconds since the value's midnight (0 .. MSecsPerDay - 1).
    int64_t MSecOfDay() const;
    // The value's midnight, and the time alone (on the zero date).
    DateTime DatePart() const { return DateTime(FMSecs - MSecOfDay()); }
    DateTime TimePart() const { return DateTime(MSecOfDay()); }
    bool HasDatePart() const { return DatePart().FMSecs != 0; }
    bool IsZero() const { return FMSecs == 0; }

    DateTime AddMSecs(int64_t msecs) const { return DateTime(FMSecs + msecs); }
    DateTime AddDays(int64_t days) const { return DateTime(FMSecs + days * MSecsPerDay); }
    int64_t MSecsTo(const DateTime& other) const { return other.FMSecs - FMSecs; }

    // "dd.mm.yyyy", "hh:mm:ss" and the combined form described above.
    QString ToDateString() const;
    QString ToTimeString() const;
    QString ToString() const;

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    constexpr explicit DateTime(int64_t msecs) : FMSecs(msecs) {}

    int64_t FMSecs = 0;
};

// The fixed separators of the process's number and date texts.
inline constexpr char16_t DateSeparator = u'.';
inline constexpr char16_t TimeSeparator = u':';
inline constexpr char16_t DecimalSeparator = u'.';
inline constexpr char16_t ThousandSeparator = u' ';

class IClock {
public:
    virtual ~IClock() = default;
    // The current local date and time.
    virtual DateTime Now() const = 0;
};

class SystemClock final : public IClock {
public:
    DateTime Now() const override;
};

// The process-wide clock; its default is the system clock.
platform::THook<IClock>& ClockHook();
inline IClock& Clock() { return ClockHook().Get(); }
// Shorthand for Clock().Now().
DateTime Now();

} // namespace support
