// Linux side of the hive files: folder, cached reads, locked atomic writes.
//
// Storage: one text file per hive in the registry export format (see
// RegHive.h for the exact form), named after the hive, e.g.
// HKEY_CURRENT_USER.reg, in RegistryFolder(): $UPDATER_REGISTRY_DIR when set,
// else ConfigFolder() + "ClientUpdater/registry/". An administrator may read,
// edit or replace the files; a file that does not parse raises ERegistryError
// naming the file and line, for reads and writes alike, and is never
// replaced. A missing or empty file is an empty hive.
//
// Every change locks the hive exclusively (flock on "<file>.lock" beside
// it), re-reads the file, applies the change, writes a temporary file,
// fsyncs it and renames it over the file; so processes writing at once lose
// nothing and a crash never leaves a half-written file. A change that changes
// nothing writes nothing. Reads need no lock (the file is only ever replaced
// whole); the parsed file is cached per process and re-read when its inode,
// size or times change.

#include "platform/RegStore_linux.h"
#include "platform/Registry.h"

#include "platform/Folders.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString RegistryFolder()
{
    QString folder = GetEnv(QStringLiteral("UPDATER_REGISTRY_DIR"));
    if (folder.isEmpty())
        folder = ConfigFolder() + QStringLiteral("ClientUpdater/registry/");
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString RegistryFile(TRegRootKey rootKey)
{
    const QString name = RootKeyText(rootKey);
    if (name.isEmpty())
        throw ERegistryError(QStringLiteral("Unknown registry root key 0x%1").arg(rootKey, 8, 16, QChar(u'0')));
    return RegistryFolder() + name + QStringLiteral(".reg");
}

namespace reg {

namespace {

struct Signature {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const Signature& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Signature SignatureOf(const struct stat& st)
{
    return Signature{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CacheEntry {
    Signature signature;
    std::shared_ptr<const Key> hive;
};

std::mutex gCacheMutex;
std::map<QString, CacheEntry> gCache;

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

[[noreturn]] void IoFailure(const QString& what, const QString& path, int code)
{
    throw ERegistryError(QStringLiteral("%1 %2: %3").arg(what, path, ErrnoText(code)));
}

class FileHandle {
public:
    explicit FileHandle(int fd) : FFd(fd) {}
    ~FileHandle()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return FFd; }
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

QByteArray ReadAll(int fd, off_t sizeHint, const QString& path)
{
    QByteArray data;
    data.reserve(static_cast<qsizetype>(sizeHint) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            IoFailure(QStringLiteral("Cannot read the registry file"), path, errno);
        }
        if (n == 0)
            return data;
        data.append(buffer, n);
    }
}

std::shared_ptr<const Key> LoadHive(const QString& path, const QString& hiveName)
{
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0;; ++attempt) {
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) {
            if (errno == ENOENT)
                return std::make_shared<const Key>(Key{hiveName, {}, {}});
            IoFailure(QStringLiteral("Cannot read the registry file"), path, errno);
        }
        {
            std::lock_guard lock(gCacheMutex);
            const auto it = gCache.find(path);
            if (it != gCache.end() && it->second.signature == SignatureOf(st))
                return it->second.hive;
        }
        FileHandle fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) {
            if (errno == ENOENT && attempt < 3)
                continue; // replaced between stat and open
            IoFailure(QStringLiteral("Cannot read the registry file"), path, errno);
        }
        if (::fstat(fd.Get(), &st) != 0)
            IoFailure(QStringLiteral("Cannot read the registry file"), path, errno);
        const QByteArray text = ReadAll(fd.Get(), st.st_size, path);
        std::shared_ptr<const Key> hive;
        try {
            hive = std::make_shared<const Key>(ParseRegText(text, hiveName));
        } catch (const ParseFailure& failure) {
            throw ERegistryError(
                QStringLiteral("Registry file %1, line %2: %3").arg(path).arg(failure.line).arg(failure.reason));
        }
        std::lock_guard lock(gCacheMutex);
        gCache[path] = CacheEntry{SignatureOf(st), hive};
        return hive;
    }
}

void WriteAll(int fd, const QByteArray& data, const QString& path)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            IoFailure(QStringLiteral("Cannot write the registry file"), path, errno);
        }
        done += n;
    }
}

} // namespace

std::shared_ptr<const Key> ReadHive(TRegRootKey rootKey) { return LoadHive(RegistryFile(rootKey), RootKeyText(rootKey)); }

void UpdateHive(TRegRootKey rootKey, const std::function<bool(Key& hive)>& change)
{
    const QString path = RegistryFile(rootKey);
    const QString hiveName = RootKeyText(rootKey);
    const QString folder = RegistryFolder();
    if (!ForceDirectories(folder))
        IoFailure(QStringLiteral("Cannot create the registry folder"), folder, errno ? errno : EACCES);

    const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
    FileHandle lockFd(::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lockFd.Get() < 0)
        IoFailure(QStringLiteral("Cannot open the registry lock file"), path + QStringLiteral(".lock"), errno);
    while (::flock(lockFd.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            IoFailure(QStringLiteral("Cannot lock the registry file"), path, errno);

    // Under the lock the file cannot change, so the cached copy (checked by
    // its signature) is the current content.
    const auto current = LoadHive(path, hiveName);
    auto changed = std::make_shared<Key>(*current);
    if (!change(*changed))
        return;
    const QByteArray text = FormatRegText(*changed, hiveName);

    const QByteArray native = QFile::encodeName(path);
    mode_t mode = 0600;
    if (struct stat old{}; ::stat(native.constData(), &old) == 0)
        mode = old.st_mode & 07777;
    const QString tmpPath = path + QStringLiteral(".~tmp");
    const QByteArray tmpNative = QFile::encodeName(tmpPath);
    FileHandle fd(::open(tmpNative.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.Get() < 0)
        IoFailure(QStringLiteral("Cannot write the registry file"), tmpPath, errno);
    struct stat st {};
    try {
        ::fchmod(fd.Get(), mode);
        WriteAll(fd.Get(), text, tmpPath);
        if (::fsync(fd.Get()) != 0)
            IoFailure(QStringLiteral("Cannot write the registry file"), tmpPath, errno);
        if (::rename(tmpNative.constData(), native.constData()) != 0)
            IoFailure(QStringLiteral("Cannot replace the registry file"), path, errno);
        ::fstat(fd.Get(), &st);
        if (::close(fd.Release()) != 0)
            IoFailure(QStringLiteral("Cannot write the registry file"), path, errno);
    } catch (...) {
        ::unlink(tmpNative.constData());
        throw;
    }
    // Make the rename itself durable.
    FileHandle dirFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() >= 0)
        ::fsync(dirFd.Get());

    std::lock_guard lock(gCacheMutex);
    gCache[path] = CacheEntry{SignatureOf(st), std::move(changed)};
}

} // namespace reg
} // namespace platform
