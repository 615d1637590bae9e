// UTF-16 (BSTR) and UTF-8 conversions of the server interface library, which
// links nothing of the program. Invalid sequences become U+FFFD.
#pragma once

#include "platform/ComAbi.h"

#include <string>

namespace servintf {

std::string ToUtf8(const char16_t* text, size_t length);
inline std::string BStrToUtf8(platform::TBStrPtr text) { return ToUtf8(text, platform::BStrLength(text)); }
// A BSTR of UTF-8 bytes (null for none); the caller owns it.
platform::TBStrPtr Utf8ToBStr(const char* bytes, size_t length);

} // namespace servintf
