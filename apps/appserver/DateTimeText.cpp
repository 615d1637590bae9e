#include "DateTimeText.h"

#include <cstdio>

namespace appserver {

std::string DateTimeToISO(std::time_t seconds, int milliseconds)
{
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char buf[40];
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0 && milliseconds == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milliseconds);
    return buf;
}

} // namespace appserver
