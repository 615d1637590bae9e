/*
 * Converts between UTF-16 code units and UTF-8 bytes for the CORBA calls. Neither direction fails
 * on bad input: what cannot be converted becomes U+FFFD.
 */
#include "TextCodec.h"

namespace servintf {

std::string ToUtf8(const char16_t* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one becomes a single code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed. A lone surrogate
        // of either kind becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // Below 0x80 takes one byte, below 0x800 two, below 0x10000 three, and anything higher
        // four; for example U+00E9 gives C3 A9.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

platform::TBStrPtr Utf8ToBStr(const char* bytes, size_t length)
{
    std::u16string out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        uint32_t c = 0xFFFD;
        size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        }
        ++i;
        // A continuation byte or a byte from F8 to FF as the lead leaves extra at 0 and valid
        // false, so that byte alone becomes U+FFFD and decoding goes on with the next byte.
        bool valid = b < 0x80 || extra > 0;
        for (size_t k = 0; k < extra; ++k, ++i) {
            // A sequence that is cut short stops at the bad byte without consuming it, so that
            // byte is decoded again as a new lead.
            if (i >= length || (s[i] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (s[i] & 0x3F);
        }
        // For example, F4 90 80 80 decodes to 0x110000 and is replaced.
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        // Code points above U+FFFF are split into a surrogate pair, the reverse of the pairing in
        // ToUtf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    // Empty input gives a null BSTR rather than an allocated empty one.
    if (out.empty())
        return nullptr;
    return platform::BStrAlloc(out.data(), uint32_t(out.size()));
}

} // namespace servintf
