// Linux side of the private-file check: lstat(2) of the native path (a link
// is never followed, and is no private file); the file must be S_ISREG,
// its owner the effective user of the process, and neither its group nor
// others may have the write bit.
#include "platform/PrivateFile.h"

#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsPrivateFile(const QString& path)
{
    struct stat st;
    if (::lstat(NativePath(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace platform
