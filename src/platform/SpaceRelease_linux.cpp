// Linux: a regular file that holds blocks is opened as a bare reference
// (O_PATH | O_NOFOLLOW: no read right needed, nothing of the file is read)
// before its name is removed. The system frees an unlinked file's blocks
// when the last reference to it goes, so the removal itself only takes the
// name away; the descriptor is held by a worker (DescriptorWorker_linux.h,
// at most kMaxWaiting) until StartReleasingSpace has its thread close it,
// which frees the blocks. A full queue has the caller close the descriptor
// itself.
// Descriptors are opened close-on-exec: a program started meanwhile holds
// none of them.
#include "platform/SpaceRelease.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/DescriptorWorker_linux.h"
#include "platform/FaultPoint.h"
#include "platform/FileOpRecord.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kMaxWaiting = 256;

void Nothing(int) {}

TDescriptorWorker& Releaser()
{
    static TDescriptorWorker releaser(&Nothing, kMaxWaiting, true);
    return releaser;
}

} // namespace

bool RemoveFileReleasingSpaceLater(const QString& path)
{
    const TLocation at = Locate(NativePath(path));
    struct stat st;
    if (!at.Reached || ::fstatat(at.Dir, at.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    TDescriptorWorker& releaser = Releaser(); // made before the first descriptor, so it outlives them
    const int held = S_ISREG(st.st_mode) && st.st_blocks > 0
        ? ::openat(at.Dir, at.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
        : -1;
    FaultPoint(kFaultDelete);
    RecordFileOp("unlink", path);
    const bool removed = ::unlinkat(at.Dir, at.Name.constData(), 0) == 0;
    if (held >= 0) {
        const int saved = errno;
        if (!removed || !releaser.Hand(held))
            ::close(held);
        errno = saved;
    }
    return removed;
}

void StartReleasingSpace() { Releaser().Start(); }

void WaitForReleasedSpace() { Releaser().Wait(); }

} // namespace platform
