// Windows names of the named objects, for the Windows files that create them
// (NamedMutex_win.cpp, LocalChannel_win.cpp); nothing else includes this.
//
// KernelObjectName: "Local\ClientUpdater-<scope>-<kind>-<file name>", a
// name in the session's own namespace of kernel objects. PipeName:
// "ClientUpdater-<scope>-<file name>" (no backslash: Qt puts the pipe folder
// in front). <file name> is NamedObjectFileName(name); <scope> is 16 hex
// digits of the SHA-256 of the user's security identifier and of
// NamedObjectFolder(), so two users never share a name, and a test that
// points XDG_RUNTIME_DIR at a folder of its own gets names of its own. Both
// raise EOSError like NamedObjectFolder.
//
// OwnedByThisUser tells whether an existing kernel object (a HANDLE) was
// created by this user: its owner is the process's user or its default
// owner. An object whose owner cannot be read counts as this user's.
//
// Thread-safe.
#pragma once

#include <QString>

#include <string>

namespace platform::win {

std::wstring KernelObjectName(const QString& kind, const QString& name);
QString PipeName(const QString& name);
bool OwnedByThisUser(void* handle);

} // namespace platform::win
