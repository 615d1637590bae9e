/*
 * Formats a wall-clock millisecond count as ISO text: it splits the count into seconds and
 * milliseconds and reads the calendar fields in UTC.
 */
#include "DateTimeText.h"

#include <cstdio>
#include <ctime>

namespace appserver {

std::string DateTimeToISO(int64_t localMs)
{
    int64_t ms = localMs % 1000;
    int64_t secs = localMs / 1000;
    // C++ division truncates toward zero, so -1 ms gives ms -1; this is adjusted to 999 with secs
    // -1, which prints 1969-12-31T23:59:59.999.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm); // the value already is a wall-clock reading
    char buf[40];
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0 && ms == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

} // namespace appserver
