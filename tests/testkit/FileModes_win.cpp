#include "testkit/FileModes.h"

#include <QDir>

#include <windows.h>

namespace testkit {

uint32_t FileMode(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

bool SetFileMode(const QString& path, uint32_t mode)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD wanted = (mode & 0200) ? (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))
                                       : (attributes | FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(name.c_str(), wanted) != 0;
}

bool GiveToAnotherUser(const QString&) { return false; }

} // namespace testkit
