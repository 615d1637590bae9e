// Linux: a mutex is a lock on a file of NamedObjectFolder() ("<name>.lock"),
// a kernel lock of the open file (fcntl open-file-description lock, advisory
// like flock). It belongs to the open file description, so a second open of
// the same file in this process is refused like another process, and the
// kernel frees it when the descriptor is closed or the process dies. The
// lock file itself stays; it carries no data. The descriptor is opened with
// O_CLOEXEC, so a started program never inherits it.
//
// Failed leaves errno as the failing call set it (EACCES, or the code of the
// folder's EOSError, when NamedObjectFolder refused). IsHeld asks F_OFD_GETLK,
// which reports a holder without taking the lock.
#include "platform/NamedMutex.h"

#include "platform/NamedObjects.h"
#include "platform/PlatformErrors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

struct TNamedMutex::TImpl {
    explicit TImpl(int fd) : Fd(fd) {}
    ~TImpl() { ::close(Fd); }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
    int Fd;
};

namespace {

int OpenLockFile(const QString& name, bool create)
{
    QString path;
    try {
        path = NamedObjectPath(name, QStringLiteral(".lock"));
    } catch (const errors::EOSError& error) {
        errno = error.ErrorCode() != 0 ? error.ErrorCode() : EACCES;
        return -1;
    } catch (...) {
        errno = EACCES;
        return -1;
    }
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

struct flock WholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

TNamedMutex::TNamedMutex(QString name, std::unique_ptr<TImpl> impl) : FName(std::move(name)), FImpl(std::move(impl)) {}

std::unique_ptr<TNamedMutex> TNamedMutex::Create(const QString& name, TCreateResult* result)
{
    TCreateResult dummy;
    TCreateResult& out = result ? *result : dummy;
    const int fd = OpenLockFile(name, true);
    if (fd < 0) {
        out = TCreateResult::Failed;
        return nullptr;
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        out = (error == EAGAIN || error == EACCES) ? TCreateResult::AlreadyExists : TCreateResult::Failed;
        return nullptr;
    }
    out = TCreateResult::Created;
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(name, std::make_unique<TImpl>(fd)));
}

bool TNamedMutex::IsHeld(const QString& name)
{
    const int fd = OpenLockFile(name, false);
    if (fd < 0)
        return false; // never created: nobody holds it
    struct flock lock = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

TNamedMutex::~TNamedMutex() = default;

} // namespace platform
