// WireCodec: the byte conventions of the wire — "gzipv2" marked bodies
// (six ASCII bytes, then one gzip member) and base64 of file parts.
//
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace appserver {

struct EBadBody : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kGzipMarker = "gzipv2";

bool IsMarked(std::string_view body);
// "gzipv2" + gzip member of data (the project's gzip writer).
std::string PackMarked(std::string_view data);
// Whether packing is worth its time, judged by the byte entropy of a sample
// of the raw bytes (packed data is not packed again).
bool LooksCompressible(std::string_view raw);
// Unpacks a marked body (trailing bytes below 0x21 removed, as the peer
// does); an unmarked body is returned as is. Throws EBadBody on damaged data
// or as soon as the unpacked size would exceed maxBytes.
std::string UnpackIfMarked(std::string_view body, size_t maxBytes);

// Appends the base64 text of data to out (the project's base64 coder).
void Base64Append(std::string& out, const unsigned char* data, size_t size);

} // namespace appserver
