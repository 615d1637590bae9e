// AsciiCase: letter case of wire texts (form field names, content types,
// digests, trust codes, plain ASCII file names). Only the ASCII letters
// change; every other byte, UTF-8 sequences included, stays as it is.
// Pure functions, safe on any thread.
#pragma once

#include <string>

namespace appserver {

std::string AsciiUpper(std::string text);
std::string AsciiLower(std::string text);

} // namespace appserver
