// TrustCode: the TRUST_CODE a client writes on a task document's root — the
// lower-case hex MD5 of the UTF-8 root name followed by the values of the
// attributes action, ID, VERSION, DOCUMENT_ID, DOCUMENTCLASS_ID and ref_name.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace appserver {

std::string ComputeTrustCode(const pugi::xml_node& root);
// True when the root's TRUST_CODE equals the computed one (compared in
// constant time, ignoring the case of the hex digits).
bool TrustCodeMatches(const pugi::xml_node& root);

} // namespace appserver
