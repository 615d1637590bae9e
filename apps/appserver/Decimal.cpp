/*
 * Parses a whole decimal string with strtoll.
 */
#include "Decimal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace appserver {

bool ParseDecimal(const char* text, int64_t lo, int64_t hi, int64_t& out)
{
    if (!*text || std::strlen(text) > 20)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // errno catches overflow and *end catches trailing text; "12a", for example, fails.
    if (errno || *end || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace appserver
