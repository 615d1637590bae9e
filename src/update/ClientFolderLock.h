// The client folder's lock: every updater holds an exclusive lock
// (platform::TFolderLock) on the file "update.~lck" in the client folder for
// its whole run, so that one updater at a time works on a folder - also
// updaters of other sessions of the user (their own named mutexes live
// elsewhere) and of other users of a shared installation. Recovering an
// interrupted commit and updating happen only while holding it. The file
// stays in the folder; the listing of the client folder leaves it out.
//
// Main thread only. Raises nothing.
#pragma once

#include <QString>

namespace update {

// The lock file of a client folder (engine path, with or without a trailing
// backslash).
QString ClientFolderLockPath(const QString& clientFolder);

} // namespace update
