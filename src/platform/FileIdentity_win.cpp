// Windows side of the file identity: the file is opened for its attributes
// only (shared every way, a folder allowed, a link followed);
// GetFileInformationByHandle gives the size, the volume serial number (the
// volume id) and the file index (the file id, high part first), and
// GetFileInformationByHandleEx(FileBasicInfo) the last-write and change
// times, converted from 100-nanosecond units since 1601 to nanoseconds since
// 1970.
#include "platform/FileIdentity.h"

#include "platform/Files.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {

// 100-nanosecond units from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

int64_t TicksToUnixNs(const LARGE_INTEGER& ticks) { return (ticks.QuadPart - kUnixEpochTicks) * 100; }

struct THandleCloser {
    HANDLE h;
    ~THandleCloser()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
};

} // namespace

std::optional<TFileIdentity> FileIdentityOf(const QString& path)
{
    const std::wstring wide = EnginePath(path).toStdWString();
    const THandleCloser file{::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.h, &info))
        return std::nullopt;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(file.h, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    TFileIdentity id;
    id.Size = (int64_t(info.nFileSizeHigh) << 32) | int64_t(info.nFileSizeLow);
    id.WriteTimeNs = TicksToUnixNs(basic.LastWriteTime);
    id.ChangeTimeNs = TicksToUnixNs(basic.ChangeTime);
    id.FileId = (uint64_t(info.nFileIndexHigh) << 32) | uint64_t(info.nFileIndexLow);
    id.VolumeId = uint64_t(info.dwVolumeSerialNumber);
    return id;
}

} // namespace platform
