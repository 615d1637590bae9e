// Process-wide settings of the updater.
//
// Plain values that start-up sets once (on the main thread, before anything
// else reads them) and every other module reads afterwards:
//  AppName                "ClientUpdater"
//  MainExeName            "MainController.exe", the client's main executable
//                         in the updater's own folder (constant)
//  InstancePrefix         value of "/PREFIX" (empty if absent)
//  RegName                InstancePrefix joined with the value of "/REGNAME"
//  RegRoot                registry key of the program's parameters; starts as
//                         "\Software\Tesmar\ClientUpdater\", the environment
//                         set-up appends the client's version
//  LogPrefix              copy of InstancePrefix; selects the boot log file
//  IniFileName            full name of the connection ini file
//  HelpDir, HelpFileName  "\Help\" and empty (constants)
//  ProgressWindowsAllowed false until start-up has tried to connect
//  ApplicationTitle       caption of message boxes: "Обновление клиентской части"
//
// Not synchronised: written on the main thread during start-up (and by tests),
// read anywhere afterwards. ResetProcessSettings() restores the initial values.
#pragma once

#include <QString>

namespace support {

const QString& AppName();
void SetAppName(const QString& value);

const QString& MainExeName();

const QString& InstancePrefix();
void SetInstancePrefix(const QString& value);

const QString& RegName();
void SetRegName(const QString& value);

const QString& RegRoot();
void SetRegRoot(const QString& value);
// The unversioned root: "\Software\Tesmar\" + AppName() + "\".
QString BaseRegRoot();

const QString& LogPrefix();
void SetLogPrefix(const QString& value);

const QString& IniFileName();
void SetIniFileName(const QString& value);

const QString& HelpDir();
const QString& HelpFileName();

bool ProgressWindowsAllowed();
void SetProgressWindowsAllowed(bool value);

const QString& ApplicationTitle();
void SetApplicationTitle(const QString& value);

// Back to the values the process starts with (for tests).
void ResetProcessSettings();

// Both non-empty: first + "_" + second; only one non-empty: that one; else empty.
QString JoinNonEmpty(const QString& first, const QString& second);

} // namespace support
