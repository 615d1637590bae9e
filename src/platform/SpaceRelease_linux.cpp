// Linux: the file is opened as a bare reference (O_PATH | O_NOFOLLOW: no
// read right needed, nothing of it is read, a link is the link itself)
// before RemoveFile removes its name. The system frees an unlinked file's
// blocks when the last reference to it goes, so the removal only takes the
// name away; the descriptor is held by a worker (DescriptorWorker_linux.h,
// at most kMaxWaiting) until StartReleasingSpace has its thread close it,
// which frees the blocks. A full queue has the caller close the descriptor
// itself. Descriptors are opened close-on-exec: a program started
// meanwhile holds none of them.
#include "platform/SpaceRelease.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/DescriptorWorker_linux.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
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
    TDescriptorWorker& releaser = Releaser(); // made before the first descriptor, so it outlives them
    // Whatever the name stands for is held: a folder or a link that
    // RemoveFile then keeps, or removes, is let go the same way.
    const TLocation at = Locate(NativePath(path));
    const int held = at.Reached ? ::openat(at.Dir, at.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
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
