/*
 * Holds one log stream guarded by a mutex: OpenLog points it at a file opened for appending or at
 * standard error, and Log stamps each line with local time to the millisecond, masks control
 * bytes, then writes and flushes it under that lock.
 */
#include "AppLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace appserver {

namespace {
std::mutex gLogMutex;
FILE* gLog = nullptr;
} // namespace

void OpenLog(const std::string& path)
{
    std::lock_guard lock(gLogMutex);
    if (gLog && gLog != stderr)
        std::fclose(gLog);
    // An empty path and a file that fails to open both fall back to standard error.
    gLog = path.empty() ? stderr : std::fopen(path.c_str(), "a");
    if (!gLog)
        gLog = stderr;
}

void Log(const std::string& line)
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
                              % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    // Text from requests (user names, methods) must not forge log lines.
    std::string clean = line;
    for (auto& c : clean)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    std::lock_guard lock(gLogMutex);
    FILE* f = gLog ? gLog : stderr;
    std::fputs(stamp, f);
    std::fputs(clean.c_str(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

} // namespace appserver
