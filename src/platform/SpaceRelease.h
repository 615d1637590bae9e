// Deleting a file without waiting while the system gives its space back.
//
// RemoveFileReleasingSpaceLater removes a file or a link as RemoveFile does
// (the link itself, never what it names; never a folder): the name is gone
// when it returns, and a flush of its folder makes that durable as after
// RemoveFile. What may come later is the release of the space the content
// took, which for a file of some size costs the system far more than taking
// the name away: the space of the files removed so far is given back by a
// thread of the process once StartReleasingSpace is called, so that the
// releases neither hold up the caller nor slow the flushes it still makes
// right after the removals. Only a bounded number of releases wait at a
// time; past that a call releases at once, as RemoveFile.
//
// WaitForReleasedSpace starts the releases and returns once every one
// handed on so far is through; the end of the process (the return from
// main, exit) does both too. A process killed, or a machine stopped, before
// that loses nothing: the system then gives the space back itself.
//
// Thread: any; the releases run on one thread of their own, started at the
// first StartReleasingSpace. Raises nothing; a failed removal is told by
// false and LastOsError.
#pragma once

#include <QString>

namespace platform {

bool RemoveFileReleasingSpaceLater(const QString& path);
void StartReleasingSpace();
void WaitForReleasedSpace();

} // namespace platform
