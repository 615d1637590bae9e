// Windows side of the file layer.
//
// Paths: the engine path (backslashes) is the native one; the wide form
// goes to the W functions. NativePath is its UTF-8 form (QFile::encodeName)
// for callers that need bytes.
//
// Names: every operation finds its name through LocateWin
// (ConfinedFolder_win.h) and opens it with OpenLocated: beneath the confined
// folder relative to the handle of the folder holding the last name,
// reached without passing a link; elsewhere by the whole path. Everything
// is then done through the handle (GetFileInformationByHandle[Ex],
// SetFileInformationByHandle, SetFileTime), so a check and the change it
// allows concern the same entry. Operations that change an entry open the
// last name with FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or a
// junction there is the link itself, never what it names (removed or
// renamed as itself, its own time set); a link whose attributes are to be
// changed is refused with ERROR_CANT_RESOLVE_FILENAME. Every handle is opened with every sharing
// allowed, as a POSIX descriptor would be.
//
// Errors: the thread's error state is GetLastError. Every function that
// reports failure by its result leaves it as the failing call set it;
// closing a handle on the way out keeps it (THandle), and where a step
// fails without a system call the code it stands for is set
// (ERROR_ACCESS_DENIED for a folder given to RemoveFile, as DeleteFileW
// says).
//
// Attributes:
//  - read-only, hidden and folder are the file attributes of those names;
//    a link is a reparse point whose tag is a name surrogate (a symbolic
//    link or a junction);
//  - the kept attributes (TKeptAttributes) are the attributes read-only,
//    hidden, system and archive; Native() is those FILE_ATTRIBUTE_* bits.
//    They are read and written through a handle that does not follow a
//    link (FileBasicInfo), the other attributes staying as they are;
//  - a new file's attributes are "archive" whatever its content: the
//    system tells a program by its name's extension, not by an attribute;
//  - IsRegularFileNoLink: an entry that is neither a folder nor a link,
//    on a disk (GetFileType).
//
// Times: FILETIME is UTC; the local time of an instant is found with the
// time zone's rules for that year (GetTimeZoneInformationForYear, then
// SystemTimeToTzSpecificLocalTime and back with
// TzSpecificLocalTimeToSystemTime), never with today's offset
// (FileTimeToLocalFileTime would take that).
//
// TNewFile holds a handle. It is created with CREATE_NEW and
// FILE_FLAG_OPEN_REPARSE_POINT (after removing whatever had the name), so
// it never writes through a link; until SetAttributes it has the attributes
// the system gives a new file (FILE_ATTRIBUTE_NORMAL, which the file system
// shows as archive). Reopen takes only a regular file whose link count
// (nNumberOfLinks) is 1, opened without following a link.
//
// Renames: two paths that are both outside the confined folder go to
// MoveFileExW with MOVEFILE_WRITE_THROUGH (and MOVEFILE_REPLACE_EXISTING to
// replace). Otherwise the source is opened (DELETE, not following a link)
// and renamed through its handle (RenameOpenedTo), the target named
// relative to the folder that holds it. Without replacing, an
// existing target fails with ERROR_ALREADY_EXISTS.
// Removal marks the open entry for deletion (FileDispositionInfoEx with
// POSIX semantics and the read-only attribute ignored, so the name is gone
// at once as with unlink; where the system lacks it, FileDispositionInfo
// after clearing the read-only attribute).
// SyncFolder and FlushFileSystem are best effort: flushing a folder or a
// volume needs rights a user may lack. SyncFolder opens the folder (false
// when it cannot) and flushes it where the system lets it (NTFS writes its
// names through its log anyway); FlushFileSystem opens the path (false
// when it cannot) and flushes the volume where it may be opened for
// writing.
// CopyFileKeepingTime copies with ReadFile/WriteFile into a file created
// like TNewFile's; the kept attributes and the time are set last, through
// the new file's handle (SetFileTime).
// Listing: outside the confined folder FindFirstFileExW (FindExInfoBasic,
// FIND_FIRST_EX_LARGE_FETCH); beneath it the folder is opened as any name
// is and read through its handle (GetFileInformationByHandleEx,
// FileIdBothDirectoryInfo). A link's entry takes the type, size and time of
// what it names.
// RealPath is GetFinalPathNameByHandleW of the opened path; NameOnDisk the
// name FindFirstFileExW finds for the path. CanHoldPath
// takes names of at most 255 UTF-16 units and a path within MAX_PATH
// (32767 units for a path given in the "\\?\" form).
#include "platform/Files.h"

#include "platform/ConfinedFolder_win.h"
#include "platform/FaultPoint.h"
#include "platform/OsError.h"
#include "platform/PlatformErrors.h"

#include <QFile>

#include <algorithm>
#include <cwchar>
#include <memory>

#include <windows.h>

namespace platform {

QByteArray NativePath(const QString& path) { return QFile::encodeName(EnginePath(path)); }

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kKeptMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
    | FILE_ATTRIBUTE_ARCHIVE;
// Attributes FileBasicInfo sets besides the kept ones.
constexpr DWORD kSettableMask = kKeptMask | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE
    | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifferenceMs = 11644473600000LL;
constexpr DWORD kMaxIo = 1u << 30;

// A handle closed on the way out; closing keeps the last error.
struct THandle {
    HANDLE h = nullptr;
    explicit THandle(void* handle) : h(handle) {}
    ~THandle()
    {
        if (h) {
            const DWORD saved = ::GetLastError();
            ::CloseHandle(h);
            ::SetLastError(saved);
        }
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    explicit operator bool() const { return h != nullptr; }
    HANDLE Release()
    {
        HANDLE out = h;
        h = nullptr;
        return out;
    }
};

HANDLE OpenAt(const TWinLocation& at, DWORD access, DWORD disposition, DWORD flags, TOpenKind kind)
{
    return static_cast<HANDLE>(OpenLocated(at, access, kShareAll, disposition, flags, kind));
}

HANDLE OpenPath(const QString& path, DWORD access, DWORD disposition, DWORD flags, TOpenKind kind)
{
    return OpenAt(LocateWin(path), access, disposition, flags, kind);
}

bool IsNameSurrogate(DWORD attributes, DWORD tag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

// What a handle says about its entry.
struct TEntryInfo {
    DWORD Attributes = 0;
    DWORD Tag = 0;
    int64_t Size = 0;
    FILETIME AccessTime{};
    FILETIME WriteTime{};
    DWORD Links = 0;
    bool Disk = false;

    bool IsLink() const { return IsNameSurrogate(Attributes, Tag); }
    bool IsDir() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsRegular() const { return !IsDir() && !IsLink() && Disk; }
};

bool QueryHandle(HANDLE handle, TEntryInfo& info)
{
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle, &data))
        return false;
    info.Attributes = data.dwFileAttributes;
    info.Size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.AccessTime = data.ftLastAccessTime;
    info.WriteTime = data.ftLastWriteTime;
    info.Links = data.nNumberOfLinks;
    info.Disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    info.Tag = 0;
    if (info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
            info.Tag = tag.ReparseTag;
    }
    return true;
}

// Opens the entry at the path (following a last name that is a link, or
// not) and reads what it says. False with the last error.
bool Query(const QString& path, bool follow, TEntryInfo& info)
{
    THandle handle(OpenPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT,
                            TOpenKind::Any));
    return handle && QueryHandle(handle.h, info);
}

int64_t FileTimeToUtcMs(const FILETIME& ft)
{
    const uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return int64_t(ticks / 10000) - kEpochDifferenceMs;
}

FILETIME UtcMsToFileTime(int64_t utcMs)
{
    const int64_t ms = std::max<int64_t>(utcMs + kEpochDifferenceMs, 0);
    const uint64_t ticks = uint64_t(ms) * 10000;
    FILETIME ft;
    ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    return ft;
}

// Sets the kept attributes of an open entry, the others staying.
bool SetKeptAttributes(HANDLE handle, DWORD native)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    DWORD attributes = (basic.FileAttributes & kSettableMask & ~kKeptMask) | (native & kKeptMask);
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change{};
    change.FileAttributes = attributes; // times 0: left as they are
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change) != 0;
}

DWORD AttributesOf(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return INVALID_FILE_ATTRIBUTES;
    return basic.FileAttributes;
}

// Marks an open entry for deletion: the name goes at once where the system
// allows POSIX semantics, else when the last handle closes.
bool DisposeOf(HANDLE handle)
{
    constexpr DWORD kDelete = 0x1, kPosixSemantics = 0x2, kIgnoreReadOnly = 0x10;
    constexpr auto kDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
    struct {
        DWORD Flags;
    } ex{kDelete | kPosixSemantics | kIgnoreReadOnly};
    if (::SetFileInformationByHandle(handle, kDispositionInfoEx, &ex, sizeof ex))
        return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED
        && error != ERROR_CALL_NOT_IMPLEMENTED)
        return false;
    // Without the flag that ignores it, a read-only entry loses the
    // attribute first. The attribute belongs to the file, not to the name:
    // another name of the same file (a hard link elsewhere) would stay
    // writable, so it is given back once the name is marked.
    const DWORD attributes = AttributesOf(handle);
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly && !SetKeptAttributes(handle, attributes & kKeptMask & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    const DWORD markError = ::GetLastError();
    if (readOnly)
        SetKeptAttributes(handle, attributes & kKeptMask);
    ::SetLastError(markError);
    return marked;
}

// Removes the entry a location names (a file or a link, never a folder).
bool RemoveAt(const TWinLocation& at)
{
    THandle handle(OpenAt(at, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, TOpenKind::Any));
    TEntryInfo info;
    if (!handle || !QueryHandle(handle.h, info))
        return false;
    if (info.IsDir() && !info.IsLink()) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    FaultPoint(kFaultDelete);
    return DisposeOf(handle.h);
}

bool IsExistsError(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Creates a fresh file for writing, never following a link: whatever has
// the name (a file, a link) is removed first. Null with the last error.
HANDLE CreateAfresh(const TWinLocation& at)
{
    const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = OpenAt(at, access, CREATE_NEW, flags, TOpenKind::FileOnly);
    if (!handle && IsExistsError(::GetLastError())) {
        if (!RemoveAt(at) && !LastOsError().IsNotFound())
            return nullptr;
        handle = OpenAt(at, access, CREATE_NEW, flags, TOpenKind::FileOnly);
    }
    return handle;
}

bool WriteAll(HANDLE handle, const char* data, size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(handle, data, DWORD(std::min<size_t>(size, kMaxIo)), &written, nullptr))
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool SetEnd(HANDLE handle, int64_t size)
{
    LARGE_INTEGER position;
    position.QuadPart = size;
    return ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

// The entry of a folder as a listing gives it.
struct TListed {
    QString Name;
    DWORD Attributes = 0;
    DWORD Tag = 0;
    int64_t Size = 0;
    FILETIME WriteTime{};
};

bool IsDotName(const wchar_t* name, size_t length)
{
    return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

// Calls `each` for every entry of the folder ("." and ".." left out);
// false when the folder cannot be read.
template <typename TEach>
bool ForEachListed(const QString& folder, TEach each)
{
    const QString engine = EnginePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    const TWinLocation at = LocateWin(engine);
    if (!at.Confined) {
        QString pattern = engine;
        if (!pattern.endsWith(u'\\'))
            pattern += u'\\';
        pattern += u'*';
        WIN32_FIND_DATAW data;
        const HANDLE find = ::FindFirstFileExW(pattern.toStdWString().c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE)
            return ::GetLastError() == ERROR_FILE_NOT_FOUND; // an empty folder (a drive's root)
        do {
            const size_t length = wcsnlen(data.cFileName, MAX_PATH);
            if (IsDotName(data.cFileName, length))
                continue;
            TListed entry;
            entry.Name = QString::fromWCharArray(data.cFileName, qsizetype(length));
            entry.Attributes = data.dwFileAttributes;
            entry.Tag = data.dwReserved0;
            entry.Size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.WriteTime = data.ftLastWriteTime;
            each(entry);
        } while (::FindNextFileW(find, &data));
        const DWORD error = ::GetLastError();
        ::FindClose(find);
        ::SetLastError(error);
        return error == ERROR_NO_MORE_FILES;
    }
    // Beneath the confined folder: the folder itself never through a link.
    THandle dir(OpenAt(at, FILE_LIST_DIRECTORY | FILE_TRAVERSE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                       TOpenKind::FolderOnly));
    TEntryInfo info;
    if (!dir || !QueryHandle(dir.h, info))
        return false;
    if (info.IsLink()) {
        ::SetLastError(LinkOnTheWayError());
        return false;
    }
    constexpr DWORD kBuffer = 64 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(dir.h, kind, buffer.get(), kBuffer))
            return ::GetLastError() == ERROR_NO_MORE_FILES;
        kind = FileIdBothDirectoryInfo;
        size_t offset = 0;
        for (;;) {
            const auto* data = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.get() + offset);
            const size_t length = data->FileNameLength / sizeof(wchar_t);
            if (!IsDotName(data->FileName, length)) {
                TListed entry;
                entry.Name = QString::fromWCharArray(data->FileName, qsizetype(length));
                entry.Attributes = data->FileAttributes;
                entry.Tag = (data->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data->EaSize : 0;
                entry.Size = data->EndOfFile.QuadPart;
                entry.WriteTime.dwLowDateTime = DWORD(uint64_t(data->LastWriteTime.QuadPart) & 0xFFFFFFFFu);
                entry.WriteTime.dwHighDateTime = DWORD(uint64_t(data->LastWriteTime.QuadPart) >> 32);
                each(entry);
            }
            if (data->NextEntryOffset == 0)
                break;
            offset += data->NextEntryOffset;
        }
    }
}

} // namespace

namespace {

// The time zone's rules in force in a year (its own dates of daylight
// saving time); false when the system cannot tell.
bool ZoneOfYear(WORD year, TIME_ZONE_INFORMATION& zone)
{
    return ::GetTimeZoneInformationForYear(year, nullptr, &zone) != 0;
}

} // namespace

LocalMs UtcMsToLocalMs(int64_t utcMs)
{
    const FILETIME utc = UtcMsToFileTime(utcMs);
    SYSTEMTIME utcTime, localTime;
    if (!::FileTimeToSystemTime(&utc, &utcTime))
        return utcMs;
    TIME_ZONE_INFORMATION zone{};
    const bool ofYear = ZoneOfYear(utcTime.wYear, zone);
    if (!::SystemTimeToTzSpecificLocalTime(ofYear ? &zone : nullptr, &utcTime, &localTime))
        return utcMs;
    FILETIME local;
    if (!::SystemTimeToFileTime(&localTime, &local))
        return utcMs;
    // SYSTEMTIME holds milliseconds: nothing of utcMs is lost.
    return FileTimeToUtcMs(local);
}

int64_t LocalMsToUtcMs(LocalMs localMs)
{
    const FILETIME local = UtcMsToFileTime(localMs);
    SYSTEMTIME localTime, utcTime;
    if (!::FileTimeToSystemTime(&local, &localTime))
        return localMs;
    TIME_ZONE_INFORMATION zone{};
    const bool ofYear = ZoneOfYear(localTime.wYear, zone);
    if (!::TzSpecificLocalTimeToSystemTime(ofYear ? &zone : nullptr, &localTime, &utcTime))
        return localMs;
    FILETIME utc;
    if (!::SystemTimeToFileTime(&utcTime, &utc))
        return localMs;
    return FileTimeToUtcMs(utc);
}

bool FileExists(const QString& path)
{
    TEntryInfo info;
    return Query(path, true, info) && !info.IsDir();
}

bool DirectoryExists(const QString& path)
{
    TEntryInfo info;
    return Query(path, true, info) && info.IsDir();
}

int64_t FileSize(const QString& path)
{
    TEntryInfo info;
    if (!Query(path, true, info) || info.IsDir())
        return -1;
    return info.Size;
}

bool IsRegularFileNoLink(const QString& path)
{
    TEntryInfo info;
    return Query(path, false, info) && info.IsRegular();
}

std::optional<TFileAttributes> FileAttributesOf(const QString& path)
{
    TEntryInfo info;
    if (!Query(path, false, info))
        return std::nullopt;
    TFileAttributes a;
    a.SymLink = info.IsLink();
    if (a.SymLink) {
        TEntryInfo target;
        if (Query(path, true, target))
            info = target;
    }
    a.Directory = info.IsDir();
    a.ReadOnly = (info.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
    a.Hidden = (info.Attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    return a;
}

namespace {

// Changes the read-only attribute. Beneath the confined folder a last name
// that is a link is not followed (the link is refused); elsewhere the link
// is followed, as a path is.
bool ChangeReadOnly(const QString& path, bool readOnly)
{
    const TWinLocation at = LocateWin(path);
    THandle handle(OpenAt(at, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, OPEN_EXISTING,
                          at.Confined ? FILE_FLAG_OPEN_REPARSE_POINT : 0, TOpenKind::Any));
    TEntryInfo info;
    if (!handle || !QueryHandle(handle.h, info))
        return false;
    if (info.IsLink()) {
        ::SetLastError(LinkOnTheWayError());
        return false;
    }
    const DWORD kept = info.Attributes & kKeptMask;
    const DWORD wanted = readOnly ? (kept | FILE_ATTRIBUTE_READONLY) : (kept & ~DWORD(FILE_ATTRIBUTE_READONLY));
    return wanted == kept || SetKeptAttributes(handle.h, wanted);
}

bool Rename(const QString& from, const QString& to, bool replace)
{
    FaultPoint(kFaultRename);
    const TWinLocation src = LocateWin(from);
    if (!src.Reached) {
        ::SetLastError(src.Error);
        return false;
    }
    const TWinLocation dst = LocateWin(to);
    if (!dst.Reached) {
        ::SetLastError(dst.Error);
        return false;
    }
    if (!src.Confined && !dst.Confined)
        return ::MoveFileExW(src.Name.c_str(), dst.Name.c_str(),
                             MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))
            != 0;
    THandle handle(OpenAt(src, DELETE | SYNCHRONIZE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, TOpenKind::Any));
    return handle && RenameOpenedTo(handle.h, dst, replace);
}

} // namespace

bool ClearReadOnly(const QString& path) { return ChangeReadOnly(path, false); }

bool SetReadOnly(const QString& path) { return ChangeReadOnly(path, true); }

bool RenameNoReplace(const QString& from, const QString& to) { return Rename(from, to, false); }

bool RenameReplacing(const QString& from, const QString& to) { return Rename(from, to, true); }

bool SyncFolder(const QString& folder)
{
    const TWinLocation at = LocateWin(folder);
    THandle dir(OpenAt(at, FILE_LIST_DIRECTORY | FILE_TRAVERSE, OPEN_EXISTING, 0, TOpenKind::FolderOnly));
    if (!dir)
        return false;
    // Flushing a folder needs it opened for writing, which the user may not
    // be allowed: best effort.
    THandle writable(OpenAt(at, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0, TOpenKind::FolderOnly));
    if (writable)
        ::FlushFileBuffers(writable.h);
    return true;
}

void CopyFileKeepingTime(const QString& from, const QString& to)
{
    THandle in(OpenPath(from, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, TOpenKind::Any));
    if (!in)
        errors::EOSError::RaiseLastError(from);
    TEntryInfo info;
    if (!QueryHandle(in.h, info))
        errors::EOSError::RaiseLastError(from);
    if (info.IsDir() || !info.Disk)
        throw errors::EOSError(ERROR_ACCESS_DENIED, from);
    // Replace whatever is there; a fresh file (never following a link that
    // someone left under the name) gets the content.
    const TWinLocation dst = LocateWin(to);
    THandle out(CreateAfresh(dst));
    if (!out)
        errors::EOSError::RaiseLastError(to);
    auto fail = [&](const QString& context) {
        const DWORD saved = ::GetLastError();
        DisposeOf(out.h);
        throw errors::EOSError(int(saved), context);
    };
    FaultPoint(kFaultWrite);
    constexpr DWORD kCopyBuffer = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in.h, buffer.get(), kCopyBuffer, &got, nullptr))
            fail(from);
        if (got == 0)
            break;
        if (!WriteAll(out.h, buffer.get(), got))
            fail(to);
    }
    FaultPoint(kFaultWrite);
    // The time last: a copy cut off before it never looks finished to a
    // run that takes a staged copy with the source's size and time as done.
    if (!SetKeptAttributes(out.h, info.Attributes & kKeptMask))
        fail(to);
    if (!::SetFileTime(out.h, nullptr, &info.AccessTime, &info.WriteTime))
        fail(to);
}

bool FlushFileSystem(const QString& path)
{
    {
        THandle entry(OpenPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0, TOpenKind::Any));
        if (!entry)
            return false;
    }
    // Flushing a volume needs administrator rights: best effort.
    const std::wstring wide = EnginePath(path).toStdWString();
    wchar_t volume[MAX_PATH + 1] = {};
    if (::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) {
        std::wstring device(volume);
        if (device.size() == 3 && device[1] == L':') {
            device = L"\\\\.\\" + device.substr(0, 2);
            THandle disk(::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
            if (disk.h != INVALID_HANDLE_VALUE)
                ::FlushFileBuffers(disk.h);
            else
                disk.h = nullptr;
        }
    }
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool RemoveFile(const QString& path) { return RemoveAt(LocateWin(path)); }

std::optional<LocalMs> GetLastWriteTime(const QString& path)
{
    TEntryInfo info;
    if (!Query(path, true, info))
        return std::nullopt;
    return UtcMsToLocalMs(FileTimeToUtcMs(info.WriteTime));
}

void SetLastWriteTime(const QString& path, LocalMs time)
{
    const FILETIME ft = UtcMsToFileTime(LocalMsToUtcMs(time));
    // Beneath the confined folder the time of a link is its own.
    const TWinLocation at = LocateWin(path);
    THandle handle(OpenAt(at, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, at.Confined ? FILE_FLAG_OPEN_REPARSE_POINT : 0,
                          TOpenKind::Any));
    if (!handle || !::SetFileTime(handle.h, nullptr, nullptr, &ft))
        errors::EOSError::RaiseLastError(path);
}

std::vector<TDirEntry> ListDirectory(const QString& folder)
{
    std::vector<TDirEntry> result;
    const QString prefix = EnginePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString base = prefix.endsWith(u'\\') ? prefix : prefix + u'\\';
    ForEachListed(folder, [&](const TListed& listed) {
        TDirEntry e;
        e.Name = listed.Name;
        e.IsLink = IsNameSurrogate(listed.Attributes, listed.Tag);
        DWORD attributes = listed.Attributes;
        int64_t size = listed.Size;
        FILETIME written = listed.WriteTime;
        if (e.IsLink) {
            TEntryInfo target;
            if (!Query(base + listed.Name, true, target))
                return; // dangling, or gone
            attributes = target.Attributes;
            size = target.Size;
            written = target.WriteTime;
        }
        e.IsDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        e.IsFile = !e.IsDir && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
        if (e.IsFile)
            e.Size = size;
        e.WriteTime = UtcMsToLocalMs(FileTimeToUtcMs(written));
        result.push_back(std::move(e));
    });
    return result;
}

QStringList ListNames(const QString& folder)
{
    QStringList result;
    ForEachListed(folder, [&](const TListed& listed) { result << listed.Name; });
    return result;
}

QString RealPath(const QString& path)
{
    // The path as given, whatever lies beneath the confined folder: what it
    // names is what is asked.
    THandle handle(::CreateFileW(EnginePath(path).toStdWString().c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.h == INVALID_HANDLE_VALUE)
        handle.h = nullptr;
    if (!handle)
        return {};
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle.h, buffer.data(), DWORD(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            QString result = QString::fromStdWString(buffer);
            if (result.startsWith(QStringLiteral("\\\\?\\UNC\\")))
                result = QStringLiteral("\\\\") + result.mid(8);
            else if (result.startsWith(QStringLiteral("\\\\?\\")))
                result = result.mid(4);
            return EnginePath(result);
        }
        buffer.assign(n + 1, L'\0');
    }
    return {};
}

QString NameOnDisk(const QString& path)
{
    QString engine = EnginePath(path);
    while (engine.endsWith(u'\\'))
        engine.chop(1);
    const QString name = engine.mid(engine.lastIndexOf(u'\\') + 1);
    // A name with wildcards would be taken as a pattern; no entry has one.
    if (name.isEmpty() || name.contains(u'*') || name.contains(u'?') || name.endsWith(u':')) {
        ::SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileExW(engine.toStdWString().c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return {};
    ::FindClose(find);
    return QString::fromWCharArray(data.cFileName, qsizetype(wcsnlen(data.cFileName, MAX_PATH)));
}

bool IsInsideFolder(const QString& folder, const QString& path)
{
    const QString root = RealPath(folder);
    const QString target = RealPath(path);
    if (root.isEmpty() || target.isEmpty())
        return false;
    if (target.compare(root, Qt::CaseInsensitive) == 0)
        return true;
    const QString prefix = root.endsWith(u'\\') ? root : root + u'\\';
    return target.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace platform

namespace platform {

void ReadFileBlocks(const QString& path, size_t blockSize, const std::function<void(const char*, size_t)>& sink)
{
    THandle in(OpenPath(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, TOpenKind::FileOnly));
    if (!in)
        errors::EOSError::RaiseLastError(path);
    const DWORD block = DWORD(std::clamp<size_t>(blockSize, 1, kMaxIo));
    std::unique_ptr<char[]> buffer(new char[block]);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in.h, buffer.get(), block, &got, nullptr))
            errors::EOSError::RaiseLastError(path);
        if (got == 0)
            return;
        sink(buffer.get(), size_t(got));
    }
}

size_t ReadFileAt(const QString& path, int64_t offset, char* buffer, size_t size)
{
    THandle in(OpenPath(path, GENERIC_READ, OPEN_EXISTING, 0, TOpenKind::FileOnly));
    if (!in)
        errors::EOSError::RaiseLastError(path);
    size_t got = 0;
    while (got < size) {
        const uint64_t at = uint64_t(offset) + got;
        OVERLAPPED position{};
        position.Offset = DWORD(at & 0xFFFFFFFFu);
        position.OffsetHigh = DWORD(at >> 32);
        DWORD n = 0;
        if (!::ReadFile(in.h, buffer + got, DWORD(std::min<size_t>(size - got, kMaxIo)), &n, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            errors::EOSError::RaiseLastError(path);
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace platform

namespace platform {

struct TNewFile::TOpenFile {
    THandle Handle;
    explicit TOpenFile(HANDLE handle) : Handle(handle) {}

    // The handle of an open file; raises when it was closed.
    static HANDLE Of(const std::unique_ptr<TOpenFile>& file, const QString& path)
    {
        if (!file)
            throw errors::EOSError(ERROR_INVALID_HANDLE, path);
        return file->Handle.h;
    }
};

TNewFile::TNewFile(const QString& path, std::unique_ptr<TOpenFile> file, int64_t size)
    : FPath(path), FFile(std::move(file)), FSize(size)
{}

TNewFile::TNewFile(const QString& path) : FPath(path)
{
    HANDLE handle = CreateAfresh(LocateWin(path));
    if (!handle)
        errors::EOSError::RaiseLastError(path);
    FFile = std::make_unique<TOpenFile>(handle);
}

std::unique_ptr<TNewFile> TNewFile::Reopen(const QString& path, int64_t keep)
{
    THandle handle(OpenPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                            TOpenKind::Any));
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY
            || error == ERROR_NOT_SAME_DEVICE || error == LinkOnTheWayError() || error == ERROR_INVALID_NAME)
            return nullptr;
        // A folder opened for writing is refused with ERROR_ACCESS_DENIED.
        TEntryInfo info;
        if (error == ERROR_ACCESS_DENIED && Query(path, false, info) && !info.IsRegular())
            return nullptr;
        ::SetLastError(error);
        errors::EOSError::RaiseLastError(path);
    }
    TEntryInfo info;
    if (!QueryHandle(handle.h, info))
        errors::EOSError::RaiseLastError(path);
    if (!info.IsRegular() || info.Links != 1)
        return nullptr;
    const int64_t size = std::min<int64_t>(std::max<int64_t>(keep, 0), info.Size);
    if (!SetEnd(handle.h, size))
        errors::EOSError::RaiseLastError(path);
    auto file = std::make_unique<TOpenFile>(handle.Release());
    return std::unique_ptr<TNewFile>(new TNewFile(path, std::move(file), size));
}

TNewFile::~TNewFile() = default;

void TNewFile::Write(const char* data, size_t size)
{
    FaultPoint(kFaultWrite);
    const HANDLE handle = TOpenFile::Of(FFile, FPath);
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(handle, data, DWORD(std::min<size_t>(size, kMaxIo)), &written, nullptr))
            errors::EOSError::RaiseLastError(FPath);
        data += written;
        size -= written;
        FSize += written;
    }
}

void TNewFile::Truncate(int64_t size)
{
    if (!SetEnd(TOpenFile::Of(FFile, FPath), size))
        errors::EOSError::RaiseLastError(FPath);
    FSize = size;
}

void TNewFile::SetAttributes(const TKeptAttributes& attributes)
{
    if (!SetKeptAttributes(TOpenFile::Of(FFile, FPath), attributes.Native()))
        errors::EOSError::RaiseLastError(FPath);
}

void TNewFile::SetLastWriteTime(LocalMs time)
{
    const FILETIME ft = UtcMsToFileTime(LocalMsToUtcMs(time));
    if (!::SetFileTime(TOpenFile::Of(FFile, FPath), nullptr, nullptr, &ft))
        errors::EOSError::RaiseLastError(FPath);
}

void TNewFile::Sync()
{
    if (!::FlushFileBuffers(TOpenFile::Of(FFile, FPath)))
        errors::EOSError::RaiseLastError(FPath);
}

void TNewFile::Close()
{
    if (!FFile)
        return;
    const HANDLE handle = FFile->Handle.Release();
    FFile.reset();
    if (handle && !::CloseHandle(handle))
        errors::EOSError::RaiseLastError(FPath);
}

std::optional<TKeptAttributes> KeptAttributesOf(const QString& path)
{
    TEntryInfo info;
    if (!Query(path, false, info) || !info.IsRegular())
        return std::nullopt;
    return TKeptAttributes(uint32_t(info.Attributes & kKeptMask));
}

bool KeepAttributes(const QString& path, const TKeptAttributes& attributes)
{
    THandle handle(OpenPath(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, TOpenKind::FileOnly));
    TEntryInfo info;
    if (!handle || !QueryHandle(handle.h, info))
        return false;
    if (info.IsLink()) {
        ::SetLastError(LinkOnTheWayError());
        return false;
    }
    return SetKeptAttributes(handle.h, attributes.Native());
}

TKeptAttributes NewFileAttributes(const char*, size_t) { return TKeptAttributes(FILE_ATTRIBUTE_ARCHIVE); }

bool CanHoldPath(const QString& path)
{
    if (path.contains(QChar(0)))
        return false;
    const QString engine = EnginePath(path);
    const bool extended = engine.startsWith(QStringLiteral("\\\\?\\"));
    if (engine.size() >= (extended ? 32767 : MAX_PATH))
        return false;
    for (const QString& name : engine.split(u'\\'))
        if (name.size() > 255)
            return false;
    return true;
}

} // namespace platform
