// Decimal: the one parser of integers that arrive in requests (session ids,
// job numbers, waits, sizes, offsets, CRC values, budget ids).
// Safe on any thread.
#pragma once

#include <cstdint>

namespace appserver {

// Parses a whole decimal text (optional sign; at most 20 characters) into
// out; false, leaving out alone, for an empty text, trailing characters, an
// overflow or a value outside lo..hi.
bool ParseDecimal(const char* text, int64_t lo, int64_t hi, int64_t& out);

} // namespace appserver
