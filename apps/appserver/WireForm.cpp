/*
 * Parses a form body by splitting it on '&' into pairs and splitting each pair at its first '=';
 * both halves go through DecodeUrl, so names and values are decoded the same way.
 */
#include "WireForm.h"

#include "AsciiCase.h"

namespace appserver {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DecodeUrl(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two characters after the '%': "%41" (size 3, i 0, 2 < 3) gives 'A',
        // while "%4" (size 2, 2 < 2 fails) is kept as '%' and '4'.
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

std::map<std::string, std::string> ParseForm(std::string_view body)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    // Using <= lets a trailing '&' yield one last empty pair; that pair has no name, so it is
    // skipped.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        std::string_view pair = body.substr(start,
                                            amp == std::string_view::npos ? std::string_view::npos : amp - start);
        size_t eq = pair.find('=');
        // Names are decoded before they are lower-cased, so an escaped upper-case letter in a name
        // is lowered too.
        std::string name = AsciiLower(DecodeUrl(pair.substr(0, eq)));
        if (!name.empty())
            fields[name] = eq == std::string_view::npos ? std::string() : DecodeUrl(pair.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return fields;
}

} // namespace appserver
