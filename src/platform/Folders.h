// Well-known folders of the user and the process.
//
// Linux side: the XDG base directories.
//  AppDataFolder  - the user's roaming application data: $XDG_DATA_HOME, else
//                   ~/.local/share. Created when missing.
//  ConfigFolder   - the user's configuration: $XDG_CONFIG_HOME, else ~/.config.
//  RuntimeFolder  - per-session runtime files (locks, sockets):
//                   $XDG_RUNTIME_DIR, else the temporary folder.
//  TempFolder     - $TMPDIR, else /tmp.
//  ExecutablePath - full path of the running executable.
// Every folder is returned with a trailing path separator. Functions raise
// EOSError only where stated; all are thread-safe.
#pragma once

#include <QString>

namespace platform {

// Raises EOSError when no home folder can be determined.
QString AppDataFolder();
QString ConfigFolder();
QString RuntimeFolder();
QString TempFolder();

QString ExecutablePath();
// Folder of the running executable, with a trailing separator.
QString ExecutableFolder();

// Creates the folder with all missing parents; false when it cannot be made.
bool ForceDirectories(const QString& path);

// Value of an environment variable; empty when unset.
QString GetEnv(const QString& name);

} // namespace platform
