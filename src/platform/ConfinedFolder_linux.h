// Linux only: where an operation of the Linux file layer finds a name - the
// folder descriptor to look it up from and the name - for a path beneath the
// confined folder (ConfinedFolder.h) or any other path. Nothing outside the
// Linux side of the platform includes this header.
//
// Thread: any. Raises nothing.
#pragma once

#include <QByteArray>

#include <memory>

namespace platform {

struct TLocation {
    // Look Name up from this folder descriptor (the system's "current
    // folder" value for a path that is not beneath the confined folder).
    int Dir = -1;
    // One name beneath the confined folder ("." for the folder itself), or
    // the whole native path.
    QByteArray Name;
    bool Confined = false;
    // False when the folder holding Name could not be reached (a link on
    // the way, a "..", a missing folder); errno then says why.
    bool Reached = true;

    TLocation() = default;
    TLocation(TLocation&& other) noexcept;
    TLocation& operator=(TLocation&&) = delete;
    TLocation(const TLocation&) = delete;
    ~TLocation();

    int OwnedDir = -1; // closed by the destructor
    std::shared_ptr<const void> Root; // keeps the confined folder's descriptor open
};

// Where a native path is found.
TLocation Locate(const QByteArray& native);

} // namespace platform
