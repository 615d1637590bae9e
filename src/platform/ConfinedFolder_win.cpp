// Windows: the confined folder is held as a handle (CreateFileW with
// FILE_FLAG_BACKUP_SEMANTICS, through links as the path was given, every
// sharing allowed so nobody else is kept from renaming it) with its path,
// cleaned (both separators taken, repeated ones and "." names folded, no
// trailing separator) and compared ignoring case. The folder in force is a
// shared pointer swapped atomically, so an operation on another thread keeps
// the one it started with.
//
// A path beneath it is split into names, and the folders on the way are
// opened one by one relative to the handle of the one before - NtCreateFile
// with the folder handle as RootDirectory (the Win32 file API has no
// relative open), FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT - so a name
// is looked up in the very folder that was checked, whatever was renamed
// meanwhile. A folder on the way that is a name-surrogate reparse point (a
// symbolic link or a junction; GetFileInformationByHandleEx
// FileAttributeTagInfo) fails with ERROR_CANT_RESOLVE_FILENAME, the
// system's "too many links" error; a ".." name with ERROR_NOT_SAME_DEVICE.
// The callers open the last name relative to the folder that holds it
// (OpenLocated) and change it through that handle (a rename names the
// target relative to the folder that holds it: NtSetInformationFile with
// FileRenameInformation and that folder as RootDirectory, which
// SetFileInformationByHandle does not pass on unchanged everywhere).
//
// NtCreateFile, NtSetInformationFile and RtlNtStatusToDosError are taken
// from ntdll, which every process has loaded; a failure's NTSTATUS becomes
// the thread's last error.
#include "platform/ConfinedFolder.h"

#include "platform/ConfinedFolder_win.h"
#include "platform/Files.h"

#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstring>

#include <windows.h>
#include <winternl.h>

namespace platform {

namespace {

using TNtCreateFile = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using TNtStatusToDosError = ULONG(NTAPI*)(NTSTATUS);
using TNtSetInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

struct TNtApi {
    TNtCreateFile CreateFile = nullptr;
    TNtStatusToDosError ToDosError = nullptr;
    TNtSetInformationFile SetInformation = nullptr;

    TNtApi()
    {
        if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
            SetInformation = reinterpret_cast<TNtSetInformationFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSetInformationFile")));
            CreateFile = reinterpret_cast<TNtCreateFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtCreateFile")));
            ToDosError = reinterpret_cast<TNtStatusToDosError>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
    }
};

const TNtApi& Nt()
{
    static const TNtApi api;
    return api;
}

struct TRootFolder {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    QString Path; // cleaned, backslashes
    ~TRootFolder()
    {
        if (Handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(Handle);
    }
};

std::shared_ptr<const TRootFolder>& CurrentRoot()
{
    static std::shared_ptr<const TRootFolder> root;
    return root;
}

std::shared_ptr<const TRootFolder> LoadRoot() { return std::atomic_load(&CurrentRoot()); }

void StoreRoot(std::shared_ptr<const TRootFolder> root) { std::atomic_store(&CurrentRoot(), std::move(root)); }

// Both separators taken, repeated ones and "." names folded, no trailing
// separator; the leading separators (a rooted or a UNC path) kept.
QString Clean(const QString& path)
{
    QString s = path;
    s.replace(u'/', u'\\');
    qsizetype lead = 0;
    while (lead < s.size() && s[lead] == u'\\')
        ++lead;
    const QString prefix = QString(std::min<qsizetype>(lead, 2), u'\\');
    QStringList names;
    for (const QString& name : s.mid(lead).split(u'\\'))
        if (!name.isEmpty() && name != u".")
            names << name;
    const QString out = prefix + names.join(u'\\');
    return out.isEmpty() ? QStringLiteral(".") : out;
}

// The names of a path beneath the root (none for the root itself); false
// when it is not beneath it.
bool Beneath(const TRootFolder& root, const QString& path, QStringList& names)
{
    const QString cleaned = Clean(path);
    if (cleaned.compare(root.Path, Qt::CaseInsensitive) == 0) {
        names.clear();
        return true;
    }
    const QString prefix = root.Path.endsWith(u'\\') ? root.Path : root.Path + u'\\';
    if (!cleaned.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    names = cleaned.mid(prefix.size()).split(u'\\');
    return true;
}

void SetErrorOf(NTSTATUS status)
{
    const TNtApi& nt = Nt();
    ::SetLastError(nt.ToDosError ? DWORD(nt.ToDosError(status)) : DWORD(ERROR_GEN_FAILURE));
}

// NtCreateFile relative to `dir`; null with the last error set on failure.
HANDLE OpenRelative(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG attributes, ULONG share,
                    ULONG disposition, ULONG options)
{
    const TNtApi& nt = Nt();
    if (!nt.CreateFile) {
        ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (name.size() > 32767) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    UNICODE_STRING text;
    text.Length = USHORT(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = nt.CreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &object, &io, nullptr,
                                          attributes, share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT,
                                          nullptr, 0);
    if (status < 0) {
        SetErrorOf(status);
        return nullptr;
    }
    return handle;
}

// True when the open entry is a symbolic link or a junction.
bool IsLinkHandle(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return false;
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(info.ReparseTag);
}

void CloseKeepingError(HANDLE handle)
{
    const DWORD saved = ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(saved);
}

// Walks `names` from root (when `create`, making each missing one), never
// through a link; the last folder's handle in `out` (null for no names).
bool WalkBeneath(HANDLE root, const QStringList& names, bool create, HANDLE& out)
{
    HANDLE current = nullptr;
    auto fail = [&](DWORD error) {
        if (error)
            ::SetLastError(error);
        if (current)
            CloseKeepingError(current);
        return false;
    };
    for (const QString& name : names) {
        if (name == u"..")
            return fail(ERROR_NOT_SAME_DEVICE);
        const HANDLE next = OpenRelative(current ? current : root, name.toStdWString(),
                                         FILE_TRAVERSE | FILE_LIST_DIRECTORY, FILE_ATTRIBUTE_NORMAL,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         create ? FILE_OPEN_IF : FILE_OPEN,
                                         FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
        if (!next)
            return fail(0);
        if (current)
            ::CloseHandle(current);
        current = next;
        if (IsLinkHandle(current))
            return fail(LinkOnTheWayError());
    }
    out = current;
    return true;
}

DWORD NtDisposition(uint32_t disposition)
{
    switch (disposition) {
    case CREATE_NEW:
        return FILE_CREATE;
    case OPEN_ALWAYS:
        return FILE_OPEN_IF;
    case CREATE_ALWAYS:
        return FILE_OVERWRITE_IF;
    case TRUNCATE_EXISTING:
        return FILE_OVERWRITE;
    default:
        return FILE_OPEN;
    }
}

} // namespace

uint32_t LinkOnTheWayError() { return ERROR_CANT_RESOLVE_FILENAME; }

bool RenameOpenedTo(void* handle, const TWinLocation& to, bool replace)
{
    if (!to.Reached) {
        ::SetLastError(to.Error);
        return false;
    }
    if (to.Confined && to.Name.empty()) {
        ::SetLastError(ERROR_ACCESS_DENIED); // the confined folder itself
        return false;
    }
    std::wstring name = to.Name;
    if (!to.Dir) {
        // The whole path in the NT form.
        const DWORD needed = ::GetFullPathNameW(to.Name.c_str(), 0, nullptr, nullptr);
        if (needed == 0)
            return false;
        std::wstring full(needed, L'\0');
        const DWORD got = ::GetFullPathNameW(to.Name.c_str(), needed, full.data(), nullptr);
        if (got == 0 || got >= needed)
            return false;
        full.resize(got);
        if (full.rfind(L"\\\\?\\", 0) == 0)
            name = L"\\??\\" + full.substr(4);
        else if (full.rfind(L"\\\\", 0) == 0)
            name = L"\\??\\UNC\\" + full.substr(2);
        else
            name = L"\\??\\" + full;
    }
    const TNtApi& nt = Nt();
    if (!nt.SetInformation) {
        ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    const size_t bytes = name.size() * sizeof(wchar_t);
    const size_t size = offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t);
    std::unique_ptr<char[]> buffer(new char[size]());
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = static_cast<HANDLE>(to.Dir);
    info->FileNameLength = DWORD(bytes);
    std::memcpy(info->FileName, name.c_str(), bytes);
    constexpr auto kFileRenameInformation = FILE_INFORMATION_CLASS(10);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = nt.SetInformation(static_cast<HANDLE>(handle), &io, info, ULONG(size),
                                              kFileRenameInformation);
    if (status < 0) {
        SetErrorOf(status);
        if (!replace && ::GetLastError() == ERROR_FILE_EXISTS)
            ::SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return true;
}

TWinLocation::TWinLocation(TWinLocation&& other) noexcept
    : Dir(other.Dir), Name(std::move(other.Name)), Confined(other.Confined), Reached(other.Reached),
      Error(other.Error), OwnedDir(other.OwnedDir), Root(std::move(other.Root))
{
    other.OwnedDir = nullptr;
}

TWinLocation::~TWinLocation()
{
    if (OwnedDir)
        CloseKeepingError(OwnedDir);
}

TWinLocation LocateWin(const QString& path)
{
    TWinLocation at;
    at.Name = EnginePath(path).toStdWString();
    const std::shared_ptr<const TRootFolder> root = LoadRoot();
    QStringList names;
    if (!root || !Beneath(*root, path, names))
        return at;
    at.Confined = true;
    at.Root = root;
    at.Dir = root->Handle;
    at.Name.clear();
    if (names.contains(QStringLiteral(".."))) {
        at.Reached = false;
        at.Error = ERROR_NOT_SAME_DEVICE;
        ::SetLastError(at.Error);
        return at;
    }
    if (names.isEmpty())
        return at;
    at.Name = names.takeLast().toStdWString();
    if (names.isEmpty())
        return at;
    HANDLE folder = nullptr;
    if (!WalkBeneath(root->Handle, names, false, folder)) {
        at.Reached = false;
        at.Error = ::GetLastError();
        return at;
    }
    at.OwnedDir = folder;
    at.Dir = folder;
    return at;
}

void* OpenLocated(const TWinLocation& at, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags,
                  TOpenKind kind)
{
    if (!at.Reached) {
        ::SetLastError(at.Error);
        return nullptr;
    }
    if (!at.Dir) {
        const DWORD backup = kind == TOpenKind::FileOnly ? 0 : FILE_FLAG_BACKUP_SEMANTICS;
        const HANDLE handle =
            ::CreateFileW(at.Name.c_str(), access, share, nullptr, disposition, flags | backup, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;
        if (kind == TOpenKind::FolderOnly) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (!::GetFileInformationByHandle(handle, &info)
                || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::CloseHandle(handle);
                ::SetLastError(ERROR_DIRECTORY);
                return nullptr;
            }
        }
        return handle;
    }
    ULONG options = 0;
    if (kind == TOpenKind::FileOnly)
        options |= FILE_NON_DIRECTORY_FILE;
    else if (kind == TOpenKind::FolderOnly)
        options |= FILE_DIRECTORY_FILE;
    if (flags & FILE_FLAG_OPEN_REPARSE_POINT)
        options |= FILE_OPEN_REPARSE_POINT;
    if (flags & FILE_FLAG_WRITE_THROUGH)
        options |= FILE_WRITE_THROUGH;
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN)
        options |= FILE_SEQUENTIAL_ONLY;
    if (flags & FILE_FLAG_BACKUP_SEMANTICS)
        options |= FILE_OPEN_FOR_BACKUP_INTENT;
    ULONG attributes = flags & 0xFFFF;
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    return OpenRelative(at.Dir, at.Name, access, attributes, share, NtDisposition(disposition), options);
}

TConfinedFolder::TConfinedFolder(const QString& folder)
{
    FPrevious = LoadRoot();
    auto root = std::make_shared<TRootFolder>();
    root->Path = Clean(folder);
    root->Handle = ::CreateFileW(EnginePath(folder).toStdWString().c_str(),
                                 FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root->Handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(root->Handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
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
    QStringList names;
    if (!root || !Beneath(*root, path, names))
        return std::nullopt;
    HANDLE folder = nullptr;
    if (!WalkBeneath(root->Handle, names, true, folder))
        return false;
    if (folder)
        ::CloseHandle(folder);
    return true;
}

} // namespace platform
