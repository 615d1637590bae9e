/*
 * Makes links and counts names with the Win32 calls on wide paths with native separators. A
 * symbolic link counts as made only when a reparse point is then found at its name.
 */
#include "testkit/Links.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace testkit {

bool MakeLink(const QString& target, const QString& link)
{
    // A relative target is resolved against the link's folder only to see whether it is a folder;
    // the link itself stores target as given.
    const QString resolved = QFileInfo(target).isAbsolute() ? target : QFileInfo(link).dir().filePath(target);
    const DWORD folder = QFileInfo(resolved).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    // The unprivileged flag lets creation succeed in developer mode without the symbolic-link
    // privilege.
    if (!CreateSymbolicLinkW(from.c_str(), to.c_str(), folder | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return false;
    // Wine reports success and makes nothing: only a reparse point at the
    // name counts.
    const DWORD attributes = GetFileAttributesW(from.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MakeHardLink(const QString& existing, const QString& link)
{
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(existing).toStdWString();
    return CreateHardLinkW(from.c_str(), to.c_str(), nullptr) != 0;
}

unsigned LinkCount(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Access 0 and FILE_FLAG_OPEN_REPARSE_POINT open the name itself rather than a link's target;
    // backup semantics lets folders open too.
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return ok ? unsigned(info.nNumberOfLinks) : 0;
}

} // namespace testkit
