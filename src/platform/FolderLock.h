// TFolderLock: an exclusive lock on one file, taken by a process that works
// on the folder holding it (the updater on the client folder), so that no
// second process - of another session or another user - works there at the
// same time.
//
// The lock is held by this process until Release, the destruction of the
// object, or the end of the process: a process that is killed frees it. The
// lock file is made when missing and stays in place afterwards (removing it
// would let two processes lock two different files of one name). A second
// TFolderLock on the same file, in this process or another, does not get
// the lock while the first holds it.
//
// Not thread-safe: one object per thread. TryAcquire raises nothing; its
// failure is told by TOsError (LastOsError) when the file could not be
// opened, and by Busy() when another holder has it.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class TFolderLock {
public:
    TFolderLock();
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Takes the lock on the file (engine path), creating it when missing;
    // false at once when another holder has it (Busy) or the file cannot be
    // made or opened (a link under that name is never followed).
    bool TryAcquire(const QString& lockFile);
    // Frees the lock; nothing when none is held.
    void Release();
    bool Held() const;
    // True after a TryAcquire that failed because another holder has it.
    bool Busy() const { return FBusy; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
    bool FBusy = false;
};

} // namespace platform
