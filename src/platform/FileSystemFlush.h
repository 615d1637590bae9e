// TFileSystemFlush: makes what was written to the file system holding a
// folder durable, and says whether it reached the disk.
//
// Made before the writes it is to check (the commit makes one when its
// transaction starts, before anything is staged). Flush writes everything
// the system still keeps in memory for that file system (file contents and
// names, also those written by other objects) to the disk, and fails when
// that write fails - or when any write to that file system failed to reach
// the disk at any time since the object was made (an error the system met
// in the background, which a later flush alone would not report). A folder
// that cannot be opened when the object is made (not there yet) is opened
// by the first Flush, which then answers for the writes from then on; a
// Flush fails while it cannot be opened.
//
// One flush covers the whole file system, whatever folders were written.
// Not thread-safe: one object per thread. Raises nothing; a failure is told
// by LastOsError.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class TFileSystemFlush {
public:
    explicit TFileSystemFlush(const QString& folder);
    ~TFileSystemFlush();
    TFileSystemFlush(const TFileSystemFlush&) = delete;
    TFileSystemFlush& operator=(const TFileSystemFlush&) = delete;

    // True when everything written reached the disk.
    bool Flush();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace platform
