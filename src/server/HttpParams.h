// Form fields of an HTTP request and their URL encoding.
//
// TfxHttpParams is an ordered list of (name, value) fields: SetValue replaces
// the value of the first field whose name matches without regard to case
// (keeping that field's first-inserted name and position) or appends a new
// field. GetURLStr gives the form text "a=x&b=y": names as they are, values
// passed through HttpEncode, date-time values through FormatHttpDateTime,
// null values leaving the bare name.
//
// HttpEncode percent-encodes space and every ASCII punctuation character
// (underscore, hyphen, full stop and tilde included) with upper-case hex
// digits and keeps everything else (letters, digits, controls, non-ASCII).
// FormatHttpDateTime writes "YYYY-MM-DD", "T", "HH:MM:SS.ZZZ", leaving out a
// zero date part (the day 1899-12-30 or no date) or a zero time part
// (midnight); a support::DateTime is formatted from its own date and time.
//
// Plain value types; no shared state.
#pragma once

#include "support/DateTime.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace server {

struct TfxHttpParam {
    QString Name;
    QVariant Value;
};

class TfxHttpParams {
public:
    void Clear();
    void SetValue(const QString& name, const QVariant& value);
    void Append(const TfxHttpParams& params);
    QString GetURLStr() const;

    int Count() const { return static_cast<int>(FParams.size()); }
    const TfxHttpParam& operator[](int index) const { return FParams.at(index); }

private:
    QList<TfxHttpParam> FParams;
};

QString HttpEncode(const QString& text);
QString FormatHttpDateTime(const QDateTime& value);
// The same for the program's wall-clock value, read as it is (no time zone
// is consulted, so a reading that the local zone skips or repeats is kept).
QString FormatHttpDateTime(const support::DateTime& value);

} // namespace server
