// Linux side of the file identity: one stat(2) of the native path (a link
// followed). Size is st_size, the times st_mtim and st_ctim in nanoseconds,
// the file id st_ino and the volume id st_dev.
#include "platform/FileIdentity.h"

#include "platform/Files.h"

#include <sys/stat.h>

namespace platform {

static int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::optional<TFileIdentity> FileIdentityOf(const QString& path)
{
    struct stat st;
    if (::stat(NativePath(path).constData(), &st) != 0)
        return std::nullopt;
    TFileIdentity id;
    id.Size = int64_t(st.st_size);
    id.WriteTimeNs = Nanoseconds(st.st_mtim);
    id.ChangeTimeNs = Nanoseconds(st.st_ctim);
    id.FileId = uint64_t(st.st_ino);
    id.VolumeId = uint64_t(st.st_dev);
    return id;
}

} // namespace platform
