// Linux: an open file description lock (fcntl F_OFD_SETLK, a write lock on
// the whole file) on the file opened with O_CREAT | O_NOFOLLOW | O_CLOEXEC.
// Such a lock belongs to the open file description, not to the process, so
// it conflicts with a second open of the same file even in this process; it
// goes when the descriptor is closed, and the kernel closes it when the
// process ends, whatever ended it. The lock is advisory: it keeps out other
// updaters, which all take it. EAGAIN/EACCES/EWOULDBLOCK mean another
// holder.
#include "platform/FolderLock.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/Files.h"
#include "platform/OsError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct TFolderLock::TState {
    int Fd = -1;
};

TFolderLock::TFolderLock() : FState(std::make_unique<TState>()) {}

TFolderLock::~TFolderLock() { Release(); }

bool TFolderLock::Held() const { return FState->Fd >= 0; }

bool TFolderLock::TryAcquire(const QString& lockFile)
{
    FBusy = false;
    if (Held())
        return true;
    const TLocation at = Locate(NativePath(lockFile));
    if (!at.Reached)
        return false;
    const int fd = ::openat(at.Dir, at.Name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        FBusy = error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
        errno = error;
        return false;
    }
    FState->Fd = fd;
    return true;
}

void TFolderLock::Release()
{
    if (FState->Fd < 0)
        return;
    ::close(FState->Fd);
    FState->Fd = -1;
}

} // namespace platform
