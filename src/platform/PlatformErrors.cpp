/*
 * Builds the error classes' messages and converts text to int, where a failed conversion raises
 * EConvertError.
 */
#include "platform/PlatformErrors.h"

#include "platform/OsError.h"

namespace errors {

static QString OsErrorText(int code, const QString& context)
{
    const QString text = platform::OsErrorText(code);
    // An empty context leaves the system text alone; otherwise the context becomes the prefix
    // before ": ".
    return context.isEmpty() ? text : context + QStringLiteral(": ") + text;
}

EOSError::EOSError(int errorCode, const QString& context)
    : Exception(OsErrorText(errorCode, context)), FErrorCode(errorCode)
{}

void EOSError::RaiseLastError(const QString& context) { throw EOSError(platform::LastOsError().Code, context); }

EComError::EComError(const QString& message, int32_t hresult) : Exception(message), FErrorCode(hresult) {}

bool TryTextToInt(const QString& text, int& value)
{
    QString t = text;
    bool negative = false;
    int pos = 0;
    if (pos < t.size() && (t[pos] == u'-' || t[pos] == u'+')) {
        negative = t[pos] == u'-';
        ++pos;
    }
    QStringView digits = QStringView(t).mid(pos);
    int base = 10;
    // A "$" or "0x" prefix after the sign switches to base 16; "+-5" fails because only one sign
    // is taken.
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.mid(1);
    } else if (digits.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty())
        return false;
    // Accepts only digits of the chosen base, so blanks, a second sign or trailing text fail
    // before toLongLong runs.
    for (QChar c : digits) {
        const bool ok = base == 10 ? (c >= u'0' && c <= u'9')
                                   : (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'));
        if (!ok)
            return false;
    }
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qint64 signedValue = negative ? -v : v;
    if (base == 10) {
        // Decimal must fit int after the sign: "2147483648" fails, "-2147483648" passes.
        if (signedValue < INT32_MIN || signedValue > INT32_MAX)
            return false;
        value = static_cast<int>(signedValue);
    } else {
        // Hex allows 32 bits and reinterprets them: "$FFFFFFFF" gives -1.
        if (v > 0xFFFFFFFFLL)
            return false;
        // Wraps like the 32-bit hexadecimal literal it is: -$80000000 is the
        // smallest integer, not an overflow.
        const uint32_t bits = static_cast<uint32_t>(v);
        value = static_cast<int>(negative ? 0u - bits : bits);
    }
    return true;
}

// Raises instead of returning false, quoting the whole input text.
int TextToInt(const QString& text)
{
    int value = 0;
    if (!TryTextToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace errors
