// Well-known folders of the user and the process, and the environment.
//
//  AppDataFolder  - the user's roaming application data. Created when
//                   missing. Raises EOSError when the user's folders cannot
//                   be determined.
//  ConfigFolder   - the user's own configuration files. Raises like
//                   AppDataFolder.
//  CacheFolder    - the user's data of this machine that the program can
//                   rebuild at any time (never carried to another machine
//                   with the user's profile). Created when missing. Raises
//                   like AppDataFolder.
//  RuntimeFolder  - files that last one session of the user, else the
//                   temporary folder.
//  TempFolder     - the temporary folder.
//  ExecutablePath - full path of the running executable; empty when the
//                   system cannot tell.
// Every folder is returned with a trailing path separator. Functions
// raise only where stated; all are thread-safe.
#pragma once

#include <QString>

namespace platform {

QString AppDataFolder();
QString ConfigFolder();
QString CacheFolder();
QString RuntimeFolder();
QString TempFolder();

QString ExecutablePath();
// Folder of the running executable, with a trailing separator; empty when
// ExecutablePath is.
QString ExecutableFolder();

// Creates the folder with all missing parents; false when it cannot be made.
// Beneath a confined folder (ConfinedFolder.h) never through a link.
bool ForceDirectories(const QString& path);

// Value of an environment variable, in full Unicode; empty when unset.
QString GetEnv(const QString& name);

} // namespace platform
