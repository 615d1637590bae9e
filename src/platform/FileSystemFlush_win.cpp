// Windows: the folder is opened (a handle relative to the confined folder
// where it lies beneath it) when the object is made and kept open. Flush
// writes the volume that holds it: the volume (found from the folder's
// handle, GetFinalPathNameByHandleW + GetVolumePathNameW) is opened for
// writing and FlushFileBuffers writes everything the system keeps for it.
// Opening a volume for writing needs administrator rights; without them
// Flush is best effort and succeeds once the folder is open - NTFS writes
// its names through its log, and the file contents were flushed by their
// writers (TNewFile::Sync). Windows keeps no record of background write
// errors that a later call could report, so a failed write-back is seen
// only when the volume flush itself fails.
#include "platform/FileSystemFlush.h"

#include "platform/ConfinedFolder_win.h"
#include "platform/FaultPoint.h"
#include "platform/Files.h"

#include <string>

#include <windows.h>

namespace platform {

namespace {

// The volume's device name ("\\.\C:") of an open entry; empty when it has
// no drive letter.
std::wstring VolumeDeviceOf(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), VOLUME_NAME_DOS);
    if (n >= path.size()) {
        path.assign(n + 1, L'\0');
        n = ::GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH))
        return {};
    std::wstring root(volume);
    if (root.rfind(L"\\\\?\\", 0) == 0)
        root = root.substr(4);
    if (root.size() < 2 || root[1] != L':')
        return {};
    return L"\\\\.\\" + root.substr(0, 2);
}

} // namespace

struct TFileSystemFlush::TState {
    QString Folder;
    HANDLE Dir = nullptr;

    void Open()
    {
        Dir = static_cast<HANDLE>(OpenLocated(LocateWin(Folder), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0,
                                              TOpenKind::FolderOnly));
    }
};

TFileSystemFlush::TFileSystemFlush(const QString& folder) : FState(std::make_unique<TState>())
{
    FState->Folder = folder;
    FState->Open();
}

TFileSystemFlush::~TFileSystemFlush()
{
    if (FState->Dir)
        ::CloseHandle(FState->Dir);
}

bool TFileSystemFlush::Flush()
{
    if (!FState->Dir)
        FState->Open();
    if (!FState->Dir)
        return false;
    if (FaultFails(kFaultFlush)) {
        ::SetLastError(ERROR_IO_DEVICE);
        return false;
    }
    const std::wstring device = VolumeDeviceOf(FState->Dir);
    if (device.empty())
        return true;
    const HANDLE volume = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
        return true; // no right to flush the volume: best effort
    const bool flushed = ::FlushFileBuffers(volume) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(volume);
    if (flushed)
        return true;
    // A volume that cannot be flushed this way (a network drive, a
    // substituted one) is no failure of the writes; a failed write is.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SUPPORTED
        || error == ERROR_INVALID_PARAMETER)
        return true;
    ::SetLastError(error);
    return false;
}

} // namespace platform
