// Per-installation environment of the process, set up once during start-up
// on the main thread:
//  InitIniFileName          IniFileName := value of "/INI", else the
//                           updater's folder + "Zuv2Clnt.ini".
//  InitEnvironment          InstancePrefix ("/PREFIX"), RegName (prefix
//                           joined with "/REGNAME"), the versioned RegRoot
//                           with the migration of settings from an earlier
//                           minor version, LogPrefix.
//  InitApplicationSettings  the fixed number formats and the help file.
//  IsDeveloper              the environment variable "developer" is "1".
//
// Registry root. With a version resource on the client's main executable
// (major.minor of its file version):
//     "\Software\Tesmar\ClientUpdater\" + "12.3" [+ "_" + RegName] + "\"
// Without one (the file is missing or carries no version):
//     "\Software\Tesmar\ClientUpdater\" [+ RegName + "\"]
// so the root always ends in exactly one backslash, and an installation
// with a registry name keeps its own key even without a version.
//
// Migration: when the versioned key does not exist yet and minor > 0, the
// key of minor - 1 (or, when that is missing too and minor > 1, of
// minor - 2) of the same major version and registry name is copied with
// all its values and sub-keys; the old key stays. Registry errors raise
// platform::ERegistryError.
#pragma once

#include <QString>

namespace startup {

inline constexpr char16_t DefaultIniName[] = u"Zuv2Clnt.ini";

void InitIniFileName();

// AMainExePath: full name of the client's main executable (may be spelt
// with backslashes).
void InitEnvironment(const QString& AMainExePath);

// The registry root for a version "major.minor" (empty: unversioned) and a
// registry name, following the rules above.
QString MakeRegRoot(const QString& version, const QString& regName);

void InitApplicationSettings();
// The application's help file; empty unless HelpFileName is set.
const QString& ApplicationHelpFile();

bool IsDeveloper();

} // namespace startup
