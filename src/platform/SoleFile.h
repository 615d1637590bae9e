// IsSoleFile: whether a name stands for a file of its own - a regular file
// (not a link, a folder or a device) that no other name in the file system
// shares (no second hard link). A staged file left by an earlier run is
// taken as it is only then: writing its mode or committing it must not
// reach content that another name also shows.
//
// Any thread. Raises nothing: a missing or unreadable name gives false.
#pragma once

#include <QString>

namespace platform {

bool IsSoleFile(const QString& path);

} // namespace platform
