// Linux: lstat, so a symbolic link is seen as itself; a regular file whose
// link count is 1.
#include "platform/SoleFile.h"

#include "platform/Files.h"

#include <sys/stat.h>

namespace platform {

bool IsSoleFile(const QString& path)
{
    struct stat st {};
    if (::lstat(NativePath(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

} // namespace platform
