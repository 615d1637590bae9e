/*
 * Builds URL-encoded form text. TfxHttpParams keeps its fields in insertion order, and SetValue
 * merges fields by case-insensitive name. GetURLStr joins the fields, sending text values through
 * HttpEncode and date values through the shared date-time formatter.
 */
#include "server/HttpParams.h"

namespace server {

namespace {

bool MustEncode(char16_t c)
{
    // Each range is one run of ASCII punctuation beside the digits and letters: space 0x20 and '_'
    // 0x5F both fall inside and become "%20" and "%5F".
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x3F) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// An invalid variant and a typed null both count, so either one leaves a bare name in the form
// text.
bool IsNullValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The day that stands for "no date" in date-time values of the server's forms.
const QDate NoDate(1899, 12, 30);

} // namespace

void TfxHttpParams::Clear() { FParams.clear(); }

void TfxHttpParams::SetValue(const QString& name, const QVariant& value)
{
    for (TfxHttpParam& param : FParams) {
        if (param.Name.compare(name, Qt::CaseInsensitive) == 0) {
            param.Value = value;
            return;
        }
    }
    // When the list is full, capacity grows by eight fields at a time.
    if (FParams.size() == FParams.capacity())
        FParams.reserve(FParams.size() + 8);
    FParams.append(TfxHttpParam{name, value});
}

void TfxHttpParams::Append(const TfxHttpParams& params)
{
    for (const TfxHttpParam& param : params.FParams)
        SetValue(param.Name, param.Value);
}

QString TfxHttpParams::GetURLStr() const
{
    QString result;
    for (const TfxHttpParam& param : FParams) {
        // The '&' goes only before a non-empty name, and only once something has already been
        // written.
        if (!param.Name.isEmpty()) {
            if (!result.isEmpty())
                result += u'&';
            result += param.Name;
        }
        if (IsNullValue(param.Value))
            continue;
        result += u'=';
        // Dates are matched by exact variant type, so a date held as text goes through HttpEncode
        // instead.
        const int type = param.Value.metaType().id();
        if (type == QMetaType::QDateTime)
            result += FormatHttpDateTime(param.Value.toDateTime());
        else if (type == QMetaType::QDate)
            result += FormatHttpDateTime(QDateTime(param.Value.toDate(), QTime(0, 0)));
        else
            result += HttpEncode(param.Value.toString());
    }
    return result;
}

QString HttpEncode(const QString& text)
{
    static const char Hex[] = "0123456789ABCDEF";
    QString result;
    result.reserve(text.size() + text.size() / 4);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (MustEncode(c)) {
            result += u'%';
            // MustEncode admits only values up to 0x7E, so the high nibble indexes at most '7' and
            // both lookups stay inside the table.
            result += QLatin1Char(Hex[c >> 4]);
            result += QLatin1Char(Hex[c & 0x0F]);
        } else {
            result += ch;
        }
    }
    return result;
}

namespace {

QString FormatDateAndTime(const QDate& date, const QTime& time)
{
    // The NoDate day and midnight both count as absent, so a date at midnight gives only its date
    // part and a NoDate value gives only its time.
    const bool hasDate = date.isValid() && date != NoDate;
    const bool hasTime = time.isValid() && time != QTime(0, 0);
    QString result;
    if (hasDate)
        result = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    if (hasDate && hasTime)
        result += u'T';
    if (hasTime)
        result += QString::asprintf("%02d:%02d:%02d.%03d", time.hour(), time.minute(), time.second(), time.msec());
    return result;
}

} // namespace

QString FormatHttpDateTime(const QDateTime& value) { return FormatDateAndTime(value.date(), value.time()); }

QString FormatHttpDateTime(const support::DateTime& value)
{
    // A value whose MSecs() is not positive, or that has no date part, is written as its time
    // only.
    const QDate date = value.MSecs() > 0 && value.HasDatePart() ? value.Date() : QDate();
    return FormatDateAndTime(date, value.Time());
}

} // namespace server
