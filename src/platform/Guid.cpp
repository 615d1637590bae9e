/*
 * Converts TGUID to and from its braced text form, and orders and hashes it for sorted and hashed
 * containers. GUIDToString writes each field as fixed-width hex and upper-cases the whole text.
 * TryStringToGUID checks the length, braces and dash positions before reading each field as hex,
 * and StringToGUID raises EConvertError when it fails.
 */
#include "platform/Guid.h"

#include "platform/PlatformErrors.h"

#include <QString>

#include <cstring>

namespace platform {

// Compares Data1 to Data3 as numbers, then Data4 byte by byte, so it agrees with operator== on
// which values are equal.
bool operator<(const TGUID& a, const TGUID& b)
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

QString GUIDToString(const TGUID& g)
{
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(g.Data1, 8, 16, QLatin1Char('0'))
                       .arg(g.Data2, 4, 16, QLatin1Char('0'))
                       .arg(g.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // A dash before the third byte of Data4 splits its digits into groups of 4 and 12.
        if (i == 2)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('}');
    return text.toUpper();
}

bool TryStringToGUID(const QString& text, TGUID& guid)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    static const int dashes[] = {9, 14, 19, 24};
    for (int pos : dashes) {
        if (text[pos] != u'-')
            return false;
    }
    auto hex = [&text](int from, int count, uint64_t& value) {
        value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return false;
            value = value * 16 + digit;
        }
        return true;
    };
    uint64_t v = 0;
    TGUID g;
    if (!hex(1, 8, v))
        return false;
    g.Data1 = static_cast<uint32_t>(v);
    if (!hex(10, 4, v))
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!hex(15, 4, v))
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 8; ++i) {
        // Maps byte i to its text position: i=0 gives 20, i=1 gives 22, i=2 gives 25 (past the
        // dash at 24), and i=7 gives 35.
        const int pos = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
        if (!hex(pos, 2, v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    // guid is written only here, so a failed parse leaves the caller's value unchanged.
    guid = g;
    return true;
}

TGUID StringToGUID(const QString& text)
{
    TGUID g;
    if (!TryStringToGUID(text, g))
        throw errors::EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return g;
}

} // namespace platform

size_t std::hash<platform::TGUID>::operator()(const platform::TGUID& g) const noexcept
{
    uint64_t a = 0, b = 0;
    // The struct's first eight bytes are Data1, Data2 and Data3.
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, g.Data4, 8);
    return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
}
