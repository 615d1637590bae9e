// WireForm: the fields of a form-encoded request body
// (application/x-www-form-urlencoded: name=value pairs joined by '&', '+'
// for a blank, %XX escapes; a '%' not followed by two hex digits is kept as
// it is).
//
// Names are lower-cased (ASCII); a pair without a name is passed over; a
// field given twice keeps its last value; a pair without '=' is a field with
// an empty value. Pure functions, safe on any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace appserver {

std::string DecodeUrl(std::string_view s);
std::map<std::string, std::string> ParseForm(std::string_view body);

} // namespace appserver
