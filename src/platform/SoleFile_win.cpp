// Windows: the entry is opened without following a link
// (FILE_FLAG_OPEN_REPARSE_POINT, only attributes read, every sharing
// allowed); a file of its own is one that is neither a folder nor a
// symbolic link or junction, on a disk (GetFileType), whose link count
// (nNumberOfLinks) is 1.
#include "platform/SoleFile.h"

#include "platform/Files.h"

#include <windows.h>

namespace platform {

bool IsSoleFile(const QString& path)
{
    const HANDLE handle = ::CreateFileW(EnginePath(path).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool sole = ::GetFileInformationByHandle(handle, &info) && ::GetFileType(handle) == FILE_TYPE_DISK
        && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0
        && info.nNumberOfLinks == 1;
    if (sole && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        sole = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)
            && !IsReparseTagNameSurrogate(tag.ReparseTag);
    }
    ::CloseHandle(handle);
    return sole;
}

} // namespace platform
