/*
 * Changes letter case by shifting only bytes in one ASCII letter range by 32, leaving every other
 * byte untouched.
 */
#include "AsciiCase.h"

namespace appserver {

namespace {

// Moves the letters first..first+25 by `shift`.
std::string Shifted(std::string text, char first, int shift)
{
    for (char& c : text)
        if (c >= first && c <= first + 25)
            c = static_cast<char>(c + shift);
    return text;
}

} // namespace

// The shift 'A' - 'a' is -32, so 'q' becomes 'Q'.
std::string AsciiUpper(std::string text) { return Shifted(std::move(text), 'a', 'A' - 'a'); }

std::string AsciiLower(std::string text) { return Shifted(std::move(text), 'A', 'a' - 'A'); }

} // namespace appserver
