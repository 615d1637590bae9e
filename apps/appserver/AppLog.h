// AppLog: the server's log, one line per event ("YYYY-MM-DD HH:MM:SS.mmm text")
// to standard error or to a file. Safe from any thread. Callers never pass
// secrets: sessions appear by their serial number, never by their id, and
// passwords or digests never appear at all.
#pragma once

#include <string>

namespace appserver {

void OpenLog(const std::string& path); // empty: standard error
void Log(const std::string& line);

} // namespace appserver
