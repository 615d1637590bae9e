// The date-time text of the CLIENTUPDATE documents, and the write time a
// downloaded file is given.
//
// DateTimeToISO writes "YYYY-MM-DD" + "T" + "hh:mm:ss.zzz"; the date alone at
// midnight; the time alone for a value without a date part (30.12.1899); the
// empty text for the zero date-time.
// ISOToDateTime reads by position, separators unchecked:
//   length 0       the zero date-time
//   length 10      date (year 1-4, month 6-7, day 9-10)
//   length 12      time only (hour 1-2, minute 4-5, second 7-8, milliseconds
//                  the number from position 10 on)
//   length 21..23  date and time (hour 12-13, minute 15-16, second 18-19,
//                  milliseconds the number from position 21 on, so ".5" is
//                  5 ms)
//   length 24..29  the first 23 characters (a zone or more digits ignored)
// Any other length raises errors::Exception "Can not convert string to
// TDateTime: <text>"; a field that is not a number raises EConvertError, an
// impossible date or time the date-encoding EConvertError.
//
// PackedFileTime is the write-time rule of downloaded files: the value as
// the file system's older packed format holds it - local time, seconds
// rounded down to an even number, milliseconds dropped - or nothing when the
// year lies outside 1980..2107 (the file then keeps the time it got when it
// was written).
//
// Pure functions.
#pragma once

#include "support/DateTime.h"

#include <QString>

#include <optional>

namespace update {

QString DateTimeToISO(const support::DateTime& value);
support::DateTime ISOToDateTime(const QString& text);

std::optional<support::DateTime> PackedFileTime(const support::DateTime& value);

} // namespace update
