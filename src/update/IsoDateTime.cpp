/*
 * Formats and parses the fixed-position date-time text of the update documents, and derives the
 * packed write time. A helper zero-pads numbers and another reads one number by 1-based position
 * and length. ISOToDateTime first cuts long texts to 23 characters, then picks a layout by length
 * alone. TimeOnly builds a value that has no date part.
 */
#include "update/IsoDateTime.h"

#include "platform/PlatformErrors.h"

namespace update {

namespace {

QString Digits(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// The number at 1-based position `from`, `count` characters (all the rest
// when count is -1).
int Field(const QString& text, int from, int count = -1) { return errors::TextToInt(text.mid(from - 1, count)); }

// Validates with QTime before building the value as milliseconds since midnight on the zero date.
// For example, 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004.
support::DateTime TimeOnly(int hour, int minute, int second, int msec)
{
    if (!QTime::isValid(hour, minute, second, msec))
        throw errors::EConvertError(QStringLiteral("Invalid argument to time encode"));
    return support::DateTime::FromMSecs(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec);
}

} // namespace

QString DateTimeToISO(const support::DateTime& value)
{
    const QDate d = value.Date();
    const QTime t = value.Time();
    const QString date = Digits(d.year(), 4) + u'-' + Digits(d.month(), 2) + u'-' + Digits(d.day(), 2);
    const QString time = Digits(t.hour(), 2) + u':' + Digits(t.minute(), 2) + u':' + Digits(t.second(), 2) + u'.'
        + Digits(t.msec(), 3);
    // No time of day drops the time part. With no date part as well, this is the zero date-time,
    // which gives the empty text.
    const bool midnight = value.MSecOfDay() == 0;
    if (!value.HasDatePart())
        return midnight ? QString() : time;
    return midnight ? date : date + u'T' + time;
}

support::DateTime ISOToDateTime(const QString& text)
{
    QString s = text;
    // A 29-character "YYYY-MM-DDThh:mm:ss.zzz+hh:mm" keeps its first 23 characters, so the zone is
    // not read.
    if (s.size() >= 24 && s.size() <= 29)
        s.truncate(23);
    switch (s.size()) {
    case 0:
        return {};
    case 10:
        return support::DateTime::FromComponents(Field(s, 1, 4), Field(s, 6, 2), Field(s, 9, 2));
    case 12:
        return TimeOnly(Field(s, 1, 2), Field(s, 4, 2), Field(s, 7, 2), Field(s, 10));
    // These lengths differ only in how many millisecond digits follow position 21: "ss.50" reads
    // 50 ms.
    case 21:
    case 22:
    case 23:
        return support::DateTime::FromComponents(Field(s, 1, 4), Field(s, 6, 2), Field(s, 9, 2), Field(s, 12, 2),
                                                 Field(s, 15, 2), Field(s, 18, 2), Field(s, 21));
    default:
        throw errors::Exception(QStringLiteral("Can not convert string to TDateTime: %1").arg(text));
    }
}

std::optional<support::DateTime> PackedFileTime(const support::DateTime& value)
{
    const int year = value.Date().year();
    if (year < 1980 || year > 2107)
        return std::nullopt;
    const int64_t ms = value.MSecs();
    // Rebuilds the value from the start of its day plus the time of day rounded down to 2000 ms.
    // For example, 13:45:07.800 has 49507800 ms of day; 49507800 / 2000 = 24753, and 24753 * 2000
    // = 49506000, which is 13:45:06.000.
    const int64_t dayStart = ms - value.MSecOfDay();
    const int64_t twoSeconds = (value.MSecOfDay() / 2000) * 2000;
    return support::DateTime::FromMSecs(dayStart + twoSeconds);
}

} // namespace update
