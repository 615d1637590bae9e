// Whether a file that the program keeps for its user alone is still that:
// a regular file (not a link, not a folder) owned by the user the process
// runs as, that no other user may write. A file that fails this may have
// been planted or changed by someone else and is not to be trusted.
//
// Thread-safe, no shared state. What "owned" and "no other user may write"
// are on a system is told at the top of its platform file
// (PrivateFile_linux.cpp).
#pragma once

#include <QString>

namespace platform {

// False also when nothing is at the path or it cannot be examined.
bool IsPrivateFile(const QString& path);

} // namespace platform
