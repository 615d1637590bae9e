// The updater's own single-instance guard: the named mutex
// "Tesmar Soft Mutex: updater", held from the start of the run until module
// shutdown. One updater per user runs at a time; a second one ends silently.
//
// AcquireUpdaterMutex: true when this process now holds the mutex. False when
// another process holds it (nothing is written), or when the mutex cannot be
// made at all (the boot log tells why, with the system's error text): the
// folder of the named objects is not this user's private folder, or cannot
// be made. UpdaterMutexCannotBeMade tells the two apart after a false
// answer. ReleaseUpdaterMutex frees it; the system frees it too when the
// process dies. Main thread only.
#pragma once

#include <QString>

namespace startup {

inline constexpr char16_t UpdaterMutexName[] = u"Tesmar Soft Mutex: updater";

bool AcquireUpdaterMutex();
void ReleaseUpdaterMutex();
bool UpdaterMutexHeld();
// True when the last AcquireUpdaterMutex failed because the mutex could not
// be made (not because another process holds it).
bool UpdaterMutexCannotBeMade();

} // namespace startup
