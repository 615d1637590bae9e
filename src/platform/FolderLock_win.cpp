// Windows: LockFileEx (LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
// the whole range) on the file opened for reading and writing with
// OPEN_ALWAYS and FILE_FLAG_OPEN_REPARSE_POINT, sharing reading and writing
// so that every updater can open it. Such a lock belongs to the handle, not
// to the process, so it conflicts with a second open of the same file even
// in this process; it goes when the handle is closed, and the system closes
// it when the process ends, whatever ended it. A link under the name is
// opened as itself and refused (ERROR_INVALID_PARAMETER), as is a folder.
// ERROR_LOCK_VIOLATION (or ERROR_IO_PENDING) means another holder.
#include "platform/FolderLock.h"

#include "platform/ConfinedFolder_win.h"
#include "platform/Files.h"

#include <windows.h>

namespace platform {

struct TFolderLock::TState {
    HANDLE Handle = nullptr;
};

TFolderLock::TFolderLock() : FState(std::make_unique<TState>()) {}

TFolderLock::~TFolderLock() { Release(); }

bool TFolderLock::Held() const { return FState->Handle != nullptr; }

bool TFolderLock::TryAcquire(const QString& lockFile)
{
    FBusy = false;
    if (Held())
        return true;
    const TWinLocation at = LocateWin(lockFile);
    const HANDLE handle = static_cast<HANDLE>(OpenLocated(at, GENERIC_READ | GENERIC_WRITE,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL,
                                                          TOpenKind::FileOnly));
    if (!handle)
        return false;
    auto refuse = [&](DWORD error) {
        ::CloseHandle(handle);
        ::SetLastError(error);
        return false;
    };
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return refuse(::GetLastError());
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        || ::GetFileType(handle) != FILE_TYPE_DISK)
        return refuse(ERROR_INVALID_PARAMETER);
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = ::GetLastError();
        FBusy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        return refuse(error);
    }
    FState->Handle = handle;
    return true;
}

void TFolderLock::Release()
{
    if (!FState->Handle)
        return;
    ::CloseHandle(FState->Handle);
    FState->Handle = nullptr;
}

} // namespace platform
