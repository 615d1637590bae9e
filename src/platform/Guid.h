// TGUID: a 128-bit interface or class identifier, laid out as the COM ABI
// lays it out (32-bit, two 16-bit, eight bytes), with the registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal).
//
// A plain value type; all functions are pure and thread-safe. The struct
// and its comparison need no Qt (libraries of COM classes include it).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

class QString;

namespace platform {

struct TGUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const TGUID& a, const TGUID& b)
    {
        return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
            && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
    }
    friend bool operator!=(const TGUID& a, const TGUID& b) { return !(a == b); }
    friend bool operator<(const TGUID& a, const TGUID& b);
};

// The registry text form, braces included, upper-case hexadecimal.
QString GUIDToString(const TGUID& guid);
// Parses the registry text form (braces required, either letter case);
// false for anything else.
bool TryStringToGUID(const QString& text, TGUID& guid);
// As TryStringToGUID; raises EConvertError for a malformed text.
TGUID StringToGUID(const QString& text);

// A GUID from a literal known to be well formed (interface and class ids).
constexpr TGUID MakeGUID(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                         uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7)
{
    return TGUID{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
}

} // namespace platform

template <> struct std::hash<platform::TGUID> {
    size_t operator()(const platform::TGUID& g) const noexcept;
};
