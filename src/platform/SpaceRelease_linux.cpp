// Linux: the file is opened as a bare reference (O_PATH | O_NOFOLLOW: no
// read right needed, nothing of it is read, a link is the link itself)
// before RemoveFile removes its name. The system frees an unlinked file's
// blocks when the last reference to it goes, so the removal only takes the
// name away; the descriptor is held by a worker (DescriptorWorker_linux.h,
// at most kMaxWaiting) until StartReleasingSpace has its thread close it,
// which frees the blocks. Only on file systems that keep such a file under
// no name and free it after a crash (ext2/3/4, XFS, Btrfs, F2FS, tmpfs): on
// others the file goes at once, as it does when the queue is full.
// Descriptors are opened close-on-exec: a program started meanwhile holds
// none of them.
#include "platform/SpaceRelease.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/DescriptorWorker_linux.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kMaxWaiting = 256;

void Nothing(int) {}

// File systems that keep a removed file that is still open under no name
// at all and give its space back after a crash themselves. Others (NFS
// renames it to a hidden name in its folder while it is open; FAT loses
// its clusters to a crash) have it removed at once.
bool KeepsRemovedFilesSafely(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

TDescriptorWorker& Releaser()
{
    static TDescriptorWorker releaser(&Nothing, kMaxWaiting, true);
    return releaser;
}

} // namespace

bool RemoveFileReleasingSpaceLater(const QString& path)
{
    TDescriptorWorker& releaser = Releaser(); // made before the first descriptor, so it outlives them
    // Whatever the name stands for is held: a folder or a link that
    // RemoveFile then keeps, or removes, is let go the same way.
    int held = -1;
    {
        const TLocation at = Locate(NativePath(path));
        held = at.Reached ? ::openat(at.Dir, at.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    }
    if (held >= 0 && !KeepsRemovedFilesSafely(held)) {
        ::close(held);
        held = -1;
    }
    const bool removed = RemoveFile(path);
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
