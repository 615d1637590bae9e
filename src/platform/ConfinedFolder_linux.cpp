// Linux: the confined folder is held as a descriptor (O_PATH | O_DIRECTORY)
// with its native path, cleaned (repeated '/' and "." names folded, no
// trailing '/'). The folder in force is a shared pointer swapped atomically,
// so an operation on another thread keeps the one it started with.
//
// A path beneath it is split into names; the folder holding the last one is
// opened from the confined folder's descriptor with openat2 and
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, which the
// kernel does in one step; where the kernel lacks openat2 (before 5.6,
// ENOSYS) the names are walked one by one with openat(O_PATH | O_DIRECTORY |
// O_NOFOLLOW) from the descriptor of the one before. Either way a link on
// the way fails with ELOOP (openat of a link with O_NOFOLLOW and
// O_DIRECTORY gives ENOTDIR; it is reported as ELOOP) and a ".." name with
// EXDEV. The callers then use the *at system calls on that descriptor and
// the last name.
#include "platform/ConfinedFolder.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

struct TRootFolder {
    int Fd = -1;
    QByteArray Path; // cleaned native path
    ~TRootFolder()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

std::shared_ptr<const TRootFolder>& CurrentRoot()
{
    static std::shared_ptr<const TRootFolder> root;
    return root;
}

std::shared_ptr<const TRootFolder> LoadRoot() { return std::atomic_load(&CurrentRoot()); }

void StoreRoot(std::shared_ptr<const TRootFolder> root) { std::atomic_store(&CurrentRoot(), std::move(root)); }

// Folds repeated '/' and "." names; no trailing '/' (but "/" stays).
QByteArray Clean(const QByteArray& native)
{
    QByteArray out;
    out.reserve(native.size());
    const bool absolute = native.startsWith('/');
    for (const QByteArray& name : native.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        out += '/';
        out += name;
    }
    if (!absolute)
        out.remove(0, 1);
    if (out.isEmpty())
        out = absolute ? QByteArray("/") : QByteArray(".");
    return out;
}

// Opens `name` in the folder `dir` as a folder, never following a link: -1
// with ELOOP for a link, else the system's error.
int OpenFolderNoFollow(int dir, const QByteArray& name)
{
    const int fd = ::openat(dir, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR) {
        struct stat st;
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

// Walks `names` from root (when `create`, making each missing one); the
// last folder's descriptor in fd (root itself for no names).
bool WalkBeneath(int root, const QList<QByteArray>& names, bool create, int& fd)
{
    int current = root;
    for (const QByteArray& name : names) {
        if (name == "..") {
            errno = EXDEV;
        } else if (create && ::mkdirat(current, name.constData(), 0777) != 0 && errno != EEXIST) {
            // errno says why
        } else {
            const int next = OpenFolderNoFollow(current, name);
            const int error = errno;
            if (current != root)
                ::close(current);
            errno = error;
            if (next < 0)
                return false;
            current = next;
            continue;
        }
        if (current != root) {
            const int error = errno;
            ::close(current);
            errno = error;
        }
        return false;
    }
    fd = current;
    return true;
}

// Opens the folder `relative` (names separated by '/') beneath root; false
// with errno when a name on the way is a link, missing or no folder.
bool OpenBeneath(int root, const QByteArray& relative, int& fd)
{
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long result = ::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how);
    if (result >= 0) {
        fd = int(result);
        return true;
    }
    // No openat2 (ENOSYS), or one that does not know a flag: walk.
    if (errno != ENOSYS && errno != EINVAL && errno != E2BIG)
        return false;
    return WalkBeneath(root, relative.split('/'), false, fd);
}

} // namespace

TLocation::TLocation(TLocation&& other) noexcept
    : Dir(other.Dir), Name(std::move(other.Name)), Confined(other.Confined), Reached(other.Reached),
      OwnedDir(other.OwnedDir), Root(std::move(other.Root))
{
    other.OwnedDir = -1;
}

TLocation::~TLocation()
{
    if (OwnedDir >= 0) {
        const int saved = errno;
        ::close(OwnedDir);
        errno = saved;
    }
}

TLocation Locate(const QByteArray& native)
{
    TLocation at;
    at.Dir = AT_FDCWD;
    at.Name = native;
    const std::shared_ptr<const TRootFolder> root = LoadRoot();
    if (!root)
        return at;
    const QByteArray path = Clean(native);
    QByteArray relative;
    if (path == root->Path)
        relative = ".";
    else if (root->Path == "/" && path.startsWith('/'))
        relative = path.mid(1);
    else if (path.startsWith(root->Path + '/'))
        relative = path.mid(root->Path.size() + 1);
    else
        return at;
    at.Confined = true;
    at.Root = root;
    at.Dir = root->Fd;
    const QList<QByteArray> names = relative.split('/');
    for (const QByteArray& name : names)
        if (name == "..") {
            at.Reached = false;
            errno = EXDEV;
            return at;
        }
    at.Name = names.last();
    if (names.size() == 1)
        return at;
    const QByteArray parent = relative.left(relative.size() - at.Name.size() - 1);
    int fd = -1;
    if (!OpenBeneath(root->Fd, parent, fd)) {
        at.Reached = false;
        return at;
    }
    at.OwnedDir = fd;
    at.Dir = fd;
    return at;
}

TConfinedFolder::TConfinedFolder(const QString& folder)
{
    FPrevious = LoadRoot();
    auto root = std::make_shared<TRootFolder>();
    root->Fd = ::open(NativePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    root->Path = Clean(NativePath(folder));
    if (root->Fd < 0)
        return;
    FRoot = root;
    FActive = true;
    StoreRoot(std::move(root));
}

TConfinedFolder::~TConfinedFolder()
{
    if (FActive)
        StoreRoot(std::static_pointer_cast<const TRootFolder>(FPrevious));
}

std::optional<bool> CreateFoldersBeneath(const QString& path)
{
    const std::shared_ptr<const TRootFolder> root = LoadRoot();
    if (!root)
        return std::nullopt;
    const QByteArray cleaned = Clean(NativePath(path));
    QList<QByteArray> names;
    if (cleaned == root->Path)
        names = {};
    else if (root->Path == "/" && cleaned.startsWith('/'))
        names = cleaned.mid(1).split('/');
    else if (cleaned.startsWith(root->Path + '/'))
        names = cleaned.mid(root->Path.size() + 1).split('/');
    else
        return std::nullopt;
    int fd = -1;
    if (!WalkBeneath(root->Fd, names, true, fd))
        return false;
    if (fd != root->Fd)
        ::close(fd);
    return true;
}

} // namespace platform
