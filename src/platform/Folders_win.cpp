// Windows: the shell's known folders.
//  AppDataFolder - %APPDATA% when it is set to an absolute path (every
//                  process of a user has it; a test points it elsewhere),
//                  else SHGetKnownFolderPath(FOLDERID_RoamingAppData).
//  ConfigFolder  - the same folder: a Windows program keeps its own
//                  configuration in the roaming application data.
//  CacheFolder   - %LOCALAPPDATA% when it is set to an absolute path, else
//                  SHGetKnownFolderPath(FOLDERID_LocalAppData): the local
//                  application data, which a roaming profile leaves on the
//                  machine.
//  RuntimeFolder - TempFolder(): Windows has no folder that lasts one
//                  session.
//  TempFolder    - GetTempPathW (TMP, TEMP, USERPROFILE, the Windows
//                  folder, in that order).
// Folders are returned in Qt's form ('/' between names). ExecutablePath is
// GetModuleFileNameW of the process's own image, with a buffer grown until
// the whole path fits.
#include "platform/Folders.h"

#include "platform/PlatformErrors.h"

#include <QDir>

#include <string>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

namespace {

QString WithSlash(const QString& path)
{
    QString folder = QDir::fromNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The folder named by the variable when it holds an absolute path, else
// the known folder.
QString KnownFolder(const char* variable, REFKNOWNFOLDERID id)
{
    const QString value = GetEnv(QString::fromLatin1(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(QDir::fromNativeSeparators(value)))
        return WithSlash(value);
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    if (FAILED(result) || !path) {
        if (path)
            ::CoTaskMemFree(path);
        throw errors::EOSError(int(HRESULT_CODE(result)), QStringLiteral("Cannot determine the application data folder"));
    }
    const QString folder = QString::fromWCharArray(path);
    ::CoTaskMemFree(path);
    return WithSlash(folder);
}

QString RoamingAppData() { return KnownFolder("APPDATA", FOLDERID_RoamingAppData); }

} // namespace

QString AppDataFolder()
{
    const QString folder = RoamingAppData();
    ForceDirectories(folder);
    return folder;
}

QString ConfigFolder() { return RoamingAppData(); }

QString CacheFolder()
{
    const QString folder = KnownFolder("LOCALAPPDATA", FOLDERID_LocalAppData);
    ForceDirectories(folder);
    return folder;
}

QString RuntimeFolder() { return TempFolder(); }

QString TempFolder()
{
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH + 1)
        return WithSlash(GetEnv(QStringLiteral("TEMP")));
    return WithSlash(QString::fromWCharArray(buffer, int(n)));
}

QString ExecutablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return QDir::fromNativeSeparators(QString::fromStdWString(buffer));
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace platform
