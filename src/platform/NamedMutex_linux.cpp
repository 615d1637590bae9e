#include "platform/NamedMutex.h"

#include "platform/NamedObjects.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int OpenLockFile(const QString& name, bool create)
{
    QString path;
    try {
        path = NamedObjectPath(name, QStringLiteral(".lock"));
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
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(name, fd));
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

TNamedMutex::~TNamedMutex() { ::close(FFd); }

} // namespace platform
