// File-system operations of the update engine.
//
// The engine spells paths Windows-style (backslashes, names that compare
// ignoring case). Every function here accepts such a path and translates it
// to the system's native form at this boundary only; nothing above this
// header handles native separators. QtPath gives the form Qt's file classes
// take, for the layers above that open files through Qt.
//
// Times: last-write times are local wall-clock milliseconds since
// 1970-01-01 00:00 (the UTC instant plus the local offset in force then), so
// that two files written at the same instant compare exactly.
//
// Failures: a function returning bool returns false on failure, and
// platform::LastOsError() (platform/OsError.h) then tells why: the error
// state of the calling thread as the failing call left it. Functions
// documented as raising throw errors::EOSError.
//
// All functions are thread-safe (no shared state). How each is done on a
// system is told at the top of its platform file (Files_linux.cpp).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Local wall-clock milliseconds since 1970-01-01 00:00.
using LocalMs = int64_t;

// The engine path in the system's own encoded form, for the platform's
// calls into the system.
QByteArray NativePath(const QString& path);
// Engine form of a native path (or of one in Qt's form): backslashes
// between names.
QString EnginePath(const QString& nativePath);
// The engine path in the form Qt's file classes (QFile, QDir, QFileInfo,
// QUrl::fromLocalFile) and the platform's folder functions take: '/'
// between names, on every system.
QString QtPath(const QString& path);

// A regular file (a link is followed) / a folder exists at the path.
bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
// Size in bytes, or -1 when the path names no file.
int64_t FileSize(const QString& path);
// True when the entry at the path itself is a regular file: not a link
// (whatever it names), not a folder, not any other kind of entry.
bool IsRegularFileNoLink(const QString& path);

struct TFileAttributes {
    bool ReadOnly = false; // the file may not be written
    bool Hidden = false; // left out of ordinary listings
    bool Directory = false;
    bool SymLink = false;
};
// Attributes of an entry (the link itself for a symbolic link); nullopt when
// nothing exists at the path.
std::optional<TFileAttributes> FileAttributesOf(const QString& path);
// Clears / sets the read-only attribute. false when the entry is missing or
// its attributes cannot be changed.
bool ClearReadOnly(const QString& path);
bool SetReadOnly(const QString& path);

// The attributes of a file, beside its content, name and times, that go
// over to a file that replaces it; which ones they are is the system's own
// (the platform file says). A plain value; the layers above only carry it
// from one file to another and compare it. Native() is the system's own
// encoding, for the platform side and the tests of one system.
class TKeptAttributes {
public:
    TKeptAttributes() = default;
    explicit TKeptAttributes(uint32_t native) : FNative(native) {}
    uint32_t Native() const { return FNative; }
    bool operator==(const TKeptAttributes&) const = default;

private:
    uint32_t FNative = 0;
};
// The kept attributes of the regular file at the path, not following a
// link; nullopt for a link, a folder, another kind of entry or nothing.
std::optional<TKeptAttributes> KeptAttributesOf(const QString& path);
// Gives the regular file at the path those attributes, never through a
// link. false on failure.
bool KeepAttributes(const QString& path, const TKeptAttributes& attributes);
// NewFileAttributes looks at no more than this many first bytes.
constexpr size_t kNewFileHeadSize = 4;
// The attributes of a file that replaces nothing, chosen from the first
// bytes of its content (a program may get attributes a document does not).
TKeptAttributes NewFileAttributes(const char* head, size_t size);

// Renames without ever replacing an existing entry at `to`: false then,
// and LastOsError().IsAlreadyExists().
bool RenameNoReplace(const QString& from, const QString& to);

// Renames, replacing a file that exists at `to` in one step: a reader sees
// either the old or the new file under `to`, never none. false on failure.
bool RenameReplacing(const QString& from, const QString& to);

// Writes a folder's entries (names created, renamed or removed in it) to
// the disk. false when the folder cannot be opened or written.
bool SyncFolder(const QString& folder);

// Copies a file's content to `to`, replacing an existing file of that name,
// and gives the copy the source's kept attributes and last-write time. The
// copy never leaves a partial file behind: on failure `to` is removed.
// The write of the copy's content to the disk may have been started in the
// background when the call returns (only a flush makes it durable), so
// that a flush after many copies has less left to wait for; no handle the
// call opened for writing outlives it. Raises EOSError.
void CopyFileKeepingTime(const QString& from, const QString& to);

// Writes everything the file system holding `path` keeps in memory (data
// and names) to the disk, so that what was renamed or written before
// survives a crash. false when `path` cannot be opened.
bool FlushFileSystem(const QString& path);

// Removes a file or a link (never what the link names, never a folder).
// false on failure.
bool RemoveFile(const QString& path);

// Last-write time; nullopt when nothing exists at the path.
std::optional<LocalMs> GetLastWriteTime(const QString& path);
// Raises EOSError.
void SetLastWriteTime(const QString& path, LocalMs time);

// Conversions between UTC milliseconds and local wall-clock milliseconds.
LocalMs UtcMsToLocalMs(int64_t utcMs);
int64_t LocalMsToUtcMs(LocalMs localMs);

// One entry of a folder listing. "." and ".." are never listed.
struct TDirEntry {
    QString Name; // as found on disk
    bool IsDir = false; // a folder (a link to a folder counts)
    bool IsFile = false; // a regular file (a link to a file counts)
    bool IsLink = false; // the entry itself is a symbolic link
    int64_t Size = 0; // files only
    LocalMs WriteTime = 0; // last-write time of what the entry names
};
// Every entry of a folder, hidden ones included, in no particular order.
// Entries that vanish while listed, and dangling links, are left out.
// Empty when the folder cannot be read.
std::vector<TDirEntry> ListDirectory(const QString& folder);
// Only the names of a folder's entries (no file attributes are read), in no
// particular order; "." and ".." left out. Empty when unreadable.
QStringList ListNames(const QString& folder);

// File-mask match ignoring case: '*' any run of characters, '?' exactly
// one, "[a-z]" / "[abc]" one character of a set ("[!...]" outside it);
// "*.*" matches every name.
bool MatchesMask(const QString& name, const QString& mask);
// Names compared ignoring case, as on Windows.
bool SameName(const QString& a, const QString& b);

// Resolves `relative` (backslash-separated, no "." or ".." parts) below the
// folder `root` component by component ignoring case: where an existing
// entry matches a component ignoring case, its spelling is taken; the other
// components are kept as given. Returns root + '\' + the resolved parts
// (engine form; root keeps its own spelling).
QString ResolvePathNoCase(const QString& root, const QString& relative);

// The last name of the entry at the path as the file system spells it (the
// link itself for a link): where names ignore case, the entry's own
// spelling, whatever the path's. Empty when nothing is there.
QString NameOnDisk(const QString& path);

// True when the entry at `path`, with every symbolic link resolved, lies in
// the folder `folder` (also resolved) or is that folder itself. False when
// either cannot be resolved.
bool IsInsideFolder(const QString& folder, const QString& path);
// The path with every link resolved (engine form), or empty when it cannot
// be resolved.
QString RealPath(const QString& path);

// A file created afresh for writing. Whatever was at the name before (a
// file or a link, never a folder) is removed first, and the new file is
// created without following any link, so writing can never reach a file
// that a link names. Until SetAttributes it has the attributes the system
// gives a file being written (the platform file says which). Every
// operation raises EOSError; the destructor closes the file without
// raising.
class TNewFile {
public:
    explicit TNewFile(const QString& path);
    // A file made earlier (by TNewFile) opened again to go on writing it:
    // only a regular file with no second name is taken, opened without
    // following a link; it is cut to at most `keep` bytes and written on
    // from its end. Null when there is no such file at the name (nothing, a
    // link, a folder, another kind of entry, a file with several names);
    // other failures raise EOSError. Its attributes stay as they were.
    static std::unique_ptr<TNewFile> Reopen(const QString& path, int64_t keep);
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    void Write(const char* data, size_t size);
    // Cuts (or extends with zeros) the file to `size` bytes; writing goes
    // on at its new end.
    void Truncate(int64_t size);
    void SetAttributes(const TKeptAttributes& attributes);
    void SetLastWriteTime(LocalMs time);
    // Writes what was written so far to the disk.
    void Sync();
    void Close();
    // Bytes written so far, from the start of the file.
    int64_t Size() const { return FSize; }

private:
    struct TOpenFile; // the system's handle of the open file
    TNewFile(const QString& path, std::unique_ptr<TOpenFile> file, int64_t size);

    QString FPath;
    std::unique_ptr<TOpenFile> FFile; // null once closed
    int64_t FSize = 0;
};

// True when the file system can hold the path: no NUL character, no name
// longer than the system's name limit (in units of the native form), the
// whole path within the path limit.
bool CanHoldPath(const QString& path);

} // namespace platform

namespace platform {

// Reads a whole file from its start, handing each block (at most blockSize
// bytes, never empty) to `sink` in order, with one buffer that is reused.
// The file is opened read-only and shared. Raises EOSError when it cannot
// be opened or read.
void ReadFileBlocks(const QString& path, size_t blockSize, const std::function<void(const char*, size_t)>& sink);
// Reads up to `size` bytes from `offset` of the file at the path into
// `buffer`, opening it read-only and shared for this read only; returns the
// bytes read, fewer than asked only at the end of the file (none from the
// end on). Raises EOSError when the file cannot be opened or read (a folder
// or a pipe cannot).
size_t ReadFileAt(const QString& path, int64_t offset, char* buffer, size_t size);

} // namespace platform
