// RestartClient: the end of an update run in update mode, after success or
// failure: the client's main executable (MainExeName, "MainController.exe",
// in the updater's folder, its name matched ignoring case) is started again
// with the updater's arguments minus "/UPDATEMODE", plus "/AFTERUPDATE".
//
// First it lets go of the client's activation channel (SingleInstance.h),
// then it waits, up to 10 rounds of 1000 ms with messages pumped, while
// another instance of the client still holds the instance mutex (never with
// "/INSTANCE"). The start goes through the process starter and is not
// awaited. What the file is decides whether it can run here: a program or
// a script this system starts (platform/ProgramFormat.h) is started; a
// missing file, a Windows program on a system that cannot start it, or
// anything else is not, and the boot log says why, as it does when the
// start itself fails. Nothing is started once the user's session has ended.
//
// Never raises for the start itself. Main thread only.
#pragma once

#include <QString>

namespace startup {

// Native: a program this system starts; Script: a script it starts through
// its interpreter line; Windows: a Windows program this system cannot
// start; Unknown: anything else, a program of another system included.
enum class TProgramKind { Missing, Native, Script, Windows, Unknown };

// What the file at path (native or engine form) holds, by its first bytes.
TProgramKind ProgramKindOf(const QString& path);

// The client's main executable in the updater's folder (engine form).
QString ClientExePath();

void RestartClient();

} // namespace startup
