// The boot log: one timestamped line per notable event of start-up,
// connection and update, appended to a text file in the user's
// application-data folder. It is the only persistent trace of an unattended
// update run.
//
// Folder: platform::AppDataFolder() + AppName() + "/ClientLog/", resolved and
// created by InitBootLog (again at start-up, once AppName has its final
// value). File: "ZuvBoot.log", or "ZuvBoot_" + LogPrefix() + ".log".
// Line: the clock's local date and time ("07.10.2025 14:03:59"; exactly
// midnight prints the date alone), a blank, the text, CR LF; UTF-8.
// The file is opened, written with a single append and closed for every
// line, so processes sharing a file never interleave within a line.
//
// WriteBootLog and LogException never raise: a line that cannot be written is
// lost. Meant for the main thread; writing from another thread is safe.
#pragma once

#include <QString>

#include <exception>

namespace support {

// Resolves and creates the log folder; raises when the application-data
// folder cannot be determined.
void InitBootLog();
// The log folder with a trailing separator (resolved on first use when
// InitBootLog was not called); empty when it cannot be determined.
QString BootLogFolder();
// The full name of the log file for the current LogPrefix().
QString BootLogFileName();

// Writes one line; rewrite empties the file first.
void WriteBootLog(const QString& text, bool rewrite = false) noexcept;
// Writes "<class name>: <message>" (e.g. "ENError: x").
void LogException(const std::exception& error) noexcept;

} // namespace support
