// Linux side of the file layer.
//
// Paths: an engine path becomes native by turning every backslash into '/'
// (QtPath) and encoding the result with the file-name encoding of the
// locale (QFile::encodeName).
//
// Names: every operation finds its name through Locate
// (ConfinedFolder_linux.h): beneath the confined folder that is the folder
// holding the last name, reached from the confined folder's descriptor
// without passing a link, and the *at system calls on it; elsewhere the
// whole path. Operations that change an entry never follow a last name that
// is a link there (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW, the mode changed through
// an O_PATH descriptor's /proc name).
//
// Errors: the thread's error state is errno. Every function that reports
// failure by its result leaves errno as the failing system call set it;
// closing a descriptor on the way out keeps it (TFd), and where a step
// fails without a system call the code it stands for is set (EISDIR for a
// folder given to RemoveFile).
//
// Attributes:
//  - read-only is "no write permission for the owner": ClearReadOnly adds
//    the owner's write bit, SetReadOnly takes every write bit away;
//  - hidden is a name starting with '.';
//  - the kept attributes (TKeptAttributes) are the permission bits (07777)
//    of the file's mode; Native() is those bits. KeptAttributesOf reads
//    them with lstat, KeepAttributes sets them with fchmod on a descriptor
//    opened with O_NOFOLLOW;
//  - a new file's attributes: 0755 under the file-creation mask when its
//    content starts like a program (an ELF header "\x7fELF" or "#!"),
//    otherwise 0644 under the mask (FileCreationMask_linux.h);
//  - IsRegularFileNoLink: lstat says S_ISREG.
//
// TNewFile holds a descriptor. It is opened O_CREAT | O_EXCL | O_NOFOLLOW
// with mode 0600 (after unlinking whatever had the name), so it never
// writes through a link and stays the owner's alone until SetAttributes.
// Reopen opens with O_NOFOLLOW | O_NONBLOCK (a FIFO planted at the name
// cannot block) and takes only a regular file with one link (st_nlink).
//
// Renames: RenameNoReplace is renameat2(RENAME_NOREPLACE); where the file
// system refuses the flag it falls back to link + unlink, which gives the
// same guarantee for files. RenameReplacing is rename(2).
// SyncFolder is fsync on the folder; FlushFileSystem is syncfs.
// CopyFileKeepingTime copies with copy_file_range, then sendfile, then
// read/write, whichever the file systems allow, into a file created like
// TNewFile's; the mode bits and the time are set last, with fchmod and
// futimens. Then a thread of the layer (DescriptorWorker_linux.h) starts the
// copy's write-back (sync_file_range, SYNC_FILE_RANGE_WRITE), which the
// copying thread would otherwise wait for in the allocation of the blocks.
//
// In a build with fault points each change is recorded just before it is
// made (FileOpRecord.h: the operation, or the copied content once it is
// there), and a flush (fsync, folder fsync, syncfs) does nothing when
// FaultSkipsFlush says so.
#include "platform/Files.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/DescriptorWorker_linux.h"
#include "platform/FaultPoint.h"
#include "platform/FileCreationMask_linux.h"
#include "platform/FileOpRecord.h"
#include "platform/PlatformErrors.h"

#include <QFile>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QByteArray NativePath(const QString& path) { return QFile::encodeName(QtPath(path)); }

namespace {

// Looks the path up (beneath the confined folder from its descriptor) and
// stats it, following a last name that is a link (follow) or not.
bool StatAt(const QString& path, struct stat& st, bool follow)
{
    const TLocation at = Locate(NativePath(path));
    return at.Reached && ::fstatat(at.Dir, at.Name.constData(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool StatPath(const QString& path, struct stat& st) { return StatAt(path, st, true); }

LocalMs MTimeOf(const struct stat& st)
{
    const int64_t utcMs = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return UtcMsToLocalMs(utcMs);
}

void StartWriting(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Has a thread of its own start writing a file's content to the disk;
// nothing when kMaxWriteBacks files wait already. The thread gets a
// descriptor opened for reading: one open for writing would keep the file
// from being started as a program (ETXTBSY) right after the commit.
constexpr size_t kMaxWriteBacks = 64;
void StartWriteBack(const TLocation& at)
{
    static TDescriptorWorker writer(&StartWriting, kMaxWriteBacks, false);
    const int fd = ::openat(at.Dir, at.Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && !writer.Hand(fd))
        ::close(fd);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A descriptor closed on the way out; closing keeps errno as the last
// failing call left it.
struct TFd {
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd()
    {
        if (fd >= 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

// Opens the path (beneath the confined folder from its descriptor, the
// folders on the way never through a link) with these flags and
// O_CLOEXEC; -1 with errno on failure.
int OpenAt(const QString& path, int flags)
{
    const TLocation at = Locate(NativePath(path));
    if (!at.Reached)
        return -1;
    return ::openat(at.Dir, at.Name.constData(), flags | O_CLOEXEC, 0600);
}

// Creates a fresh file for writing (mode 0600), never following a link:
// whatever has the name (a file, a link) is removed first. -1 with errno.
int CreateAfresh(const TLocation& at)
{
    if (!at.Reached)
        return -1;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at.Dir, at.Name.constData(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (::unlinkat(at.Dir, at.Name.constData(), 0) != 0 && errno != ENOENT)
            return -1;
        fd = ::openat(at.Dir, at.Name.constData(), flags, 0600);
    }
    return fd;
}

int CreateAfresh(const QString& path) { return CreateAfresh(Locate(NativePath(path))); }

// Opens a folder for listing; beneath the confined folder never through a
// link, the folder itself included. Null with errno.
DIR* OpenFolderListing(const QString& folder)
{
    const QByteArray native = NativePath(folder);
    const TLocation at = Locate(native.isEmpty() ? QByteArray(".") : native);
    if (!at.Reached)
        return nullptr;
    const int fd = ::openat(at.Dir, at.Name.constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at.Confined ? O_NOFOLLOW : 0));
    if (fd < 0)
        return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return dir;
}

} // namespace

LocalMs UtcMsToLocalMs(int64_t utcMs)
{
    const time_t sec = time_t(FloorDiv(utcMs, 1000));
    struct tm tmv {};
    if (!localtime_r(&sec, &tmv))
        return utcMs;
    return utcMs + int64_t(tmv.tm_gmtoff) * 1000;
}

int64_t LocalMsToUtcMs(LocalMs localMs)
{
    const int64_t localSec = FloorDiv(localMs, 1000);
    const int64_t ms = localMs - localSec * 1000;
    // First guess with the offset in force at the local reading taken as UTC,
    // then correct once with the offset at the guessed instant.
    const int64_t guessUtc = localSec - (UtcMsToLocalMs(localSec * 1000) / 1000 - localSec);
    const int64_t offset = UtcMsToLocalMs(guessUtc * 1000) / 1000 - guessUtc;
    return (localSec - offset) * 1000 + ms;
}

bool FileExists(const QString& path)
{
    struct stat st;
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const QString& path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

int64_t FileSize(const QString& path)
{
    struct stat st;
    if (!StatPath(path, st) || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool IsRegularFileNoLink(const QString& path)
{
    struct stat st;
    return StatAt(path, st, false) && S_ISREG(st.st_mode);
}

QString NameOnDisk(const QString& path)
{
    // Names are compared exactly here: an entry found is spelled as asked.
    struct stat st;
    if (!StatAt(path, st, false))
        return {};
    QString engine = EnginePath(path);
    while (engine.endsWith(u'\\'))
        engine.chop(1);
    return engine.mid(engine.lastIndexOf(u'\\') + 1);
}

std::optional<TFileAttributes> FileAttributesOf(const QString& path)
{
    const TLocation at = Locate(NativePath(path));
    struct stat st;
    if (!at.Reached || ::fstatat(at.Dir, at.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    TFileAttributes a;
    a.SymLink = S_ISLNK(st.st_mode);
    if (a.SymLink) {
        struct stat target;
        if (::fstatat(at.Dir, at.Name.constData(), &target, 0) == 0)
            st = target;
    }
    a.Directory = S_ISDIR(st.st_mode);
    a.ReadOnly = (st.st_mode & S_IWUSR) == 0;
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    a.Hidden = path.mid(slash + 1).startsWith(u'.');
    return a;
}

namespace {

// Changes the permission bits of a file: `change` gives the new bits from
// the old. Beneath the confined folder a last name that is a link is not
// followed (ELOOP): the entry is opened without following (O_PATH) and its
// bits changed through the descriptor's /proc name.
bool ChangeMode(const QString& path, mode_t (*change)(mode_t))
{
    const TLocation at = Locate(NativePath(path));
    if (!at.Reached)
        return false;
    if (!at.Confined) {
        struct stat st;
        if (::stat(at.Name.constData(), &st) != 0)
            return false;
        const mode_t mode = change(st.st_mode & 07777);
        if (mode == (st.st_mode & 07777))
            return true;
        RecordFileMode(path, uint32_t(mode));
        return ::chmod(at.Name.constData(), mode) == 0;
    }
    TFd fd(::openat(at.Dir, at.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    const mode_t mode = change(st.st_mode & 07777);
    if (mode == (st.st_mode & 07777))
        return true;
    RecordFileMode(path, uint32_t(mode));
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.fd);
    return ::chmod(self.constData(), mode) == 0;
}

} // namespace

bool ClearReadOnly(const QString& path)
{
    return ChangeMode(path, [](mode_t mode) { return mode_t(mode | S_IWUSR); });
}

bool SetReadOnly(const QString& path)
{
    return ChangeMode(path, [](mode_t mode) { return mode_t(mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)); });
}

bool RenameNoReplace(const QString& from, const QString& to)
{
    FaultPoint(kFaultRename);
    RecordFileRename(from, to, false);
    const TLocation src = Locate(NativePath(from));
    if (!src.Reached)
        return false;
    const TLocation dst = Locate(NativePath(to));
    if (!dst.Reached)
        return false;
    if (::renameat2(src.Dir, src.Name.constData(), dst.Dir, dst.Name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system does not know the flag: a hard link fails on an
    // existing name, which gives the same guarantee for files.
    if (::linkat(src.Dir, src.Name.constData(), dst.Dir, dst.Name.constData(), 0) != 0)
        return false;
    if (::unlinkat(src.Dir, src.Name.constData(), 0) != 0) {
        const int saved = errno;
        ::unlinkat(dst.Dir, dst.Name.constData(), 0);
        errno = saved;
        return false;
    }
    return true;
}

bool RenameReplacing(const QString& from, const QString& to)
{
    FaultPoint(kFaultRename);
    RecordFileRename(from, to, true);
    const TLocation src = Locate(NativePath(from));
    if (!src.Reached)
        return false;
    const TLocation dst = Locate(NativePath(to));
    return dst.Reached && ::renameat(src.Dir, src.Name.constData(), dst.Dir, dst.Name.constData()) == 0;
}

bool SyncFolder(const QString& folder)
{
    if (FaultSkipsFlush())
        return true;
    RecordFileOp("syncdir", folder);
    TFd fd(OpenAt(folder, O_RDONLY | O_DIRECTORY));
    if (fd.fd < 0)
        return false;
    return ::fsync(fd.fd) == 0;
}

namespace {

constexpr size_t kCopyBuffer = 1 << 20;

// Copies the whole content of `in` to `out`; false (errno set) on failure.
bool CopyContent(int in, int out, int64_t size)
{
    FaultPoint(kFaultWrite);
    int64_t left = size;
    bool tryRange = true, trySendfile = true;
    while (left > 0 && tryRange) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min<int64_t>(left, 1 << 30)), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0)
            break; // shrank while copying: take what is there
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            tryRange = false;
        else
            return false;
    }
    if (left <= 0)
        return true;
    off_t pos = off_t(size - left);
    if (::lseek(in, pos, SEEK_SET) < 0 || ::lseek(out, pos, SEEK_SET) < 0)
        return false;
    while (trySendfile) {
        const ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EINVAL || errno == ENOSYS)
            trySendfile = false;
        else
            return false;
    }
    std::unique_ptr<char[]> buf(new char[kCopyBuffer]);
    for (;;) {
        ssize_t n = ::read(in, buf.get(), kCopyBuffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        const char* p = buf.get();
        while (n > 0) {
            const ssize_t w = ::write(out, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += w;
            n -= w;
        }
    }
}

} // namespace

void CopyFileKeepingTime(const QString& from, const QString& to)
{
    TFd in(OpenAt(from, O_RDONLY));
    if (in.fd < 0)
        errors::EOSError::RaiseLastError(from);
    struct stat st;
    if (::fstat(in.fd, &st) != 0)
        errors::EOSError::RaiseLastError(from);
    if (!S_ISREG(st.st_mode))
        throw errors::EOSError(EISDIR, from);
    // Replace whatever is there; a fresh file (never following a link that
    // someone left under the name) gets the content.
    RecordFileOp("create", to);
    const TLocation dst = Locate(NativePath(to));
    TFd out(CreateAfresh(dst));
    if (out.fd < 0)
        errors::EOSError::RaiseLastError(to);
    auto fail = [&](const QString& context) {
        const int saved = errno;
        RecordFileOp("unlink", to);
        ::unlinkat(dst.Dir, dst.Name.constData(), 0);
        throw errors::EOSError(saved, context);
    };
    if (!CopyContent(in.fd, out.fd, st.st_size))
        fail(to);
    RecordFileContent(to);
    FaultPoint(kFaultWrite);
    // The time last: a copy cut off before it never looks finished to a
    // run that takes a staged copy with the source's size and time as done.
    RecordFileMode(to, uint32_t(st.st_mode & 07777));
    if (::fchmod(out.fd, st.st_mode & 07777) != 0)
        fail(to);
    RecordFileTime(to, int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.fd, times) != 0)
        fail(to);
    StartWriteBack(dst);
}

bool FlushFileSystem(const QString& path)
{
    if (FaultSkipsFlush())
        return true;
    RecordFileOp("syncfs", path);
    TFd fd(OpenAt(path, O_RDONLY));
    if (fd.fd < 0)
        return false;
    return ::syncfs(fd.fd) == 0;
}

bool RemoveFile(const QString& path)
{
    const TLocation at = Locate(NativePath(path));
    struct stat st;
    if (!at.Reached || ::fstatat(at.Dir, at.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    FaultPoint(kFaultDelete);
    RecordFileOp("unlink", path);
    return ::unlinkat(at.Dir, at.Name.constData(), 0) == 0;
}

std::optional<LocalMs> GetLastWriteTime(const QString& path)
{
    struct stat st;
    if (!StatPath(path, st))
        return std::nullopt;
    return MTimeOf(st);
}

void SetLastWriteTime(const QString& path, LocalMs time)
{
    const int64_t utcMs = LocalMsToUtcMs(time);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(FloorDiv(utcMs, 1000));
    times[1].tv_nsec = long(utcMs - FloorDiv(utcMs, 1000) * 1000) * 1000000L;
    RecordFileTime(path, utcMs);
    // Beneath the confined folder the time of a link is its own.
    const TLocation at = Locate(NativePath(path));
    if (!at.Reached || ::utimensat(at.Dir, at.Name.constData(), times, at.Confined ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        errors::EOSError::RaiseLastError(path);
}

std::vector<TDirEntry> ListDirectory(const QString& folder)
{
    std::vector<TDirEntry> result;
    DIR* dir = OpenFolderListing(folder);
    if (!dir)
        return result;
    const int dfd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st;
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        TDirEntry e;
        e.IsLink = S_ISLNK(st.st_mode);
        if (e.IsLink && ::fstatat(dfd, name, &st, 0) != 0)
            continue;
        e.Name = QFile::decodeName(name);
        e.IsDir = S_ISDIR(st.st_mode);
        e.IsFile = S_ISREG(st.st_mode);
        if (e.IsFile)
            e.Size = st.st_size;
        e.WriteTime = MTimeOf(st);
        result.push_back(std::move(e));
    }
    ::closedir(dir);
    return result;
}

QStringList ListNames(const QString& folder)
{
    QStringList result;
    DIR* dir = OpenFolderListing(folder);
    if (!dir)
        return result;
    while (const dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        result << QFile::decodeName(name);
    }
    ::closedir(dir);
    return result;
}

QString RealPath(const QString& path)
{
    char* resolved = ::realpath(NativePath(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = EnginePath(QFile::decodeName(resolved));
    std::free(resolved);
    return result;
}

bool IsInsideFolder(const QString& folder, const QString& path)
{
    const QString root = RealPath(folder);
    const QString target = RealPath(path);
    if (root.isEmpty() || target.isEmpty())
        return false;
    if (target == root)
        return true;
    const QString prefix = root.endsWith(u'\\') ? root : root + u'\\';
    return target.startsWith(prefix);
}

} // namespace platform

namespace platform {

void ReadFileBlocks(const QString& path, size_t blockSize, const std::function<void(const char*, size_t)>& sink)
{
    TFd in(OpenAt(path, O_RDONLY));
    if (in.fd < 0)
        errors::EOSError::RaiseLastError(path);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> buf(new char[blockSize]);
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.get(), blockSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            errors::EOSError::RaiseLastError(path);
        }
        if (n == 0)
            return;
        sink(buf.get(), size_t(n));
    }
}

size_t ReadFileAt(const QString& path, int64_t offset, char* buffer, size_t size)
{
    // O_NONBLOCK: a FIFO planted at the name cannot hold the open (pread
    // then refuses it).
    TFd in(OpenAt(path, O_RDONLY | O_NONBLOCK));
    if (in.fd < 0)
        errors::EOSError::RaiseLastError(path);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(in.fd, buffer + got, size - got, off_t(offset) + off_t(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            errors::EOSError::RaiseLastError(path);
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    return got;
}

} // namespace platform

namespace platform {

struct TNewFile::TOpenFile {
    TFd Fd;
    explicit TOpenFile(int fd) : Fd(fd) {}

    // The descriptor of an open file; raises when it was closed.
    static int Of(const std::unique_ptr<TOpenFile>& file, const QString& path)
    {
        if (!file)
            throw errors::EOSError(EBADF, path);
        return file->Fd.fd;
    }
};

TNewFile::TNewFile(const QString& path, std::unique_ptr<TOpenFile> file, int64_t size)
    : FPath(path), FFile(std::move(file)), FSize(size)
{}

TNewFile::TNewFile(const QString& path) : FPath(path)
{
    RecordFileOp("create", path);
    auto file = std::make_unique<TOpenFile>(CreateAfresh(path));
    if (file->Fd.fd < 0)
        errors::EOSError::RaiseLastError(path);
    FFile = std::move(file);
}

std::unique_ptr<TNewFile> TNewFile::Reopen(const QString& path, int64_t keep)
{
    // Non-blocking only so that opening a FIFO planted at the name cannot
    // wait for a reader; it is refused below like any other kind.
    TFd fd(OpenAt(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
    if (fd.fd < 0) {
        if (errno == ENOENT || errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == ENOTDIR)
            return nullptr;
        errors::EOSError::RaiseLastError(path);
    }
    struct stat st;
    if (::fstat(fd.fd, &st) != 0)
        errors::EOSError::RaiseLastError(path);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        return nullptr;
    const int64_t size = std::min<int64_t>(std::max<int64_t>(keep, 0), int64_t(st.st_size));
    RecordFileTruncate(path, size);
    if (::fcntl(fd.fd, F_SETFL, 0) != 0 || ::ftruncate(fd.fd, off_t(size)) != 0
        || ::lseek(fd.fd, off_t(size), SEEK_SET) < 0)
        errors::EOSError::RaiseLastError(path);
    auto file = std::make_unique<TOpenFile>(fd.fd);
    fd.fd = -1;
    return std::unique_ptr<TNewFile>(new TNewFile(path, std::move(file), size));
}

TNewFile::~TNewFile() = default;

void TNewFile::Write(const char* data, size_t size)
{
    FaultPoint(kFaultWrite);
    RecordFileWrite(FPath, FSize, data, size);
    const int fd = TOpenFile::Of(FFile, FPath);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            errors::EOSError::RaiseLastError(FPath);
        }
        data += n;
        size -= size_t(n);
        FSize += n;
    }
}

void TNewFile::Truncate(int64_t size)
{
    const int fd = TOpenFile::Of(FFile, FPath);
    RecordFileTruncate(FPath, size);
    if (::ftruncate(fd, off_t(size)) != 0 || ::lseek(fd, off_t(size), SEEK_SET) < 0)
        errors::EOSError::RaiseLastError(FPath);
    FSize = size;
}

void TNewFile::SetAttributes(const TKeptAttributes& attributes)
{
    RecordFileMode(FPath, attributes.Native() & 07777);
    if (::fchmod(TOpenFile::Of(FFile, FPath), mode_t(attributes.Native() & 07777)) != 0)
        errors::EOSError::RaiseLastError(FPath);
}

void TNewFile::SetLastWriteTime(LocalMs time)
{
    const int64_t utcMs = LocalMsToUtcMs(time);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(FloorDiv(utcMs, 1000));
    times[1].tv_nsec = long(utcMs - FloorDiv(utcMs, 1000) * 1000) * 1000000L;
    RecordFileTime(FPath, utcMs);
    if (::futimens(TOpenFile::Of(FFile, FPath), times) != 0)
        errors::EOSError::RaiseLastError(FPath);
}

void TNewFile::Sync()
{
    if (FaultSkipsFlush())
        return;
    RecordFileOp("fsync", FPath);
    if (::fsync(TOpenFile::Of(FFile, FPath)) != 0)
        errors::EOSError::RaiseLastError(FPath);
}

void TNewFile::Close()
{
    if (!FFile)
        return;
    const int fd = FFile->Fd.fd;
    FFile->Fd.fd = -1;
    FFile.reset();
    if (fd >= 0 && ::close(fd) != 0)
        errors::EOSError::RaiseLastError(FPath);
}

std::optional<TKeptAttributes> KeptAttributesOf(const QString& path)
{
    struct stat st;
    if (!StatAt(path, st, false) || !S_ISREG(st.st_mode))
        return std::nullopt;
    return TKeptAttributes(uint32_t(st.st_mode & 07777));
}

bool KeepAttributes(const QString& path, const TKeptAttributes& attributes)
{
    TFd fd(OpenAt(path, O_RDONLY | O_NOFOLLOW));
    if (fd.fd < 0)
        return false;
    RecordFileMode(path, attributes.Native() & 07777);
    return ::fchmod(fd.fd, mode_t(attributes.Native() & 07777)) == 0;
}

TKeptAttributes NewFileAttributes(const char* head, size_t size)
{
    const bool program = (size >= 4
                          && std::memcmp(head,
                                         "\x7f"
                                         "ELF",
                                         4)
                              == 0)
        || (size >= 2 && head[0] == '#' && head[1] == '!');
    return TKeptAttributes((program ? 0755u : 0644u) & ~FileCreationMask());
}

bool CanHoldPath(const QString& path)
{
    if (path.contains(QChar(0)))
        return false;
    const QByteArray native = NativePath(path);
    if (native.size() >= PATH_MAX)
        return false;
    for (const QByteArray& name : native.split('/'))
        if (name.size() > NAME_MAX)
            return false;
    return true;
}

} // namespace platform
