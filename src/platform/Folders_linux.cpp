// Linux: the XDG base directories.
//  AppDataFolder - $XDG_DATA_HOME, else ~/.local/share.
//  ConfigFolder  - $XDG_CONFIG_HOME, else ~/.config.
//  CacheFolder   - $XDG_CACHE_HOME, else ~/.cache.
//  RuntimeFolder - $XDG_RUNTIME_DIR when it is a folder, else TempFolder().
//  TempFolder    - $TMPDIR, else /tmp.
// A relative XDG value is ignored, as the XDG rules say. The home folder is
// $HOME, else the user's entry in the password database. ExecutablePath
// reads the /proc/self/exe link.
#include "platform/Folders.h"

#include "platform/PlatformErrors.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

namespace platform {

static QString WithSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

static QString HomeFolder()
{
    const QString home = GetEnv(QStringLiteral("HOME"));
    if (!home.isEmpty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    throw errors::EOSError(ENOENT, QStringLiteral("Cannot determine the home folder"));
}

static QString XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    QString value = GetEnv(QString::fromLatin1(variable));
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        value = HomeFolder() + u'/' + QString::fromLatin1(fallbackUnderHome);
    return WithSlash(QDir::cleanPath(value));
}

QString AppDataFolder()
{
    const QString folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    ForceDirectories(folder);
    return folder;
}

QString ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

QString CacheFolder()
{
    const QString folder = XdgFolder("XDG_CACHE_HOME", ".cache");
    ForceDirectories(folder);
    return folder;
}

QString RuntimeFolder()
{
    const QString value = GetEnv(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!value.isEmpty() && QFileInfo(value).isDir())
        return WithSlash(QDir::cleanPath(value));
    return TempFolder();
}

QString TempFolder()
{
    const QString value = GetEnv(QStringLiteral("TMPDIR"));
    return WithSlash(QDir::cleanPath(value.isEmpty() ? QStringLiteral("/tmp") : value));
}

QString ExecutablePath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    return QString::fromLocal8Bit(buffer, static_cast<int>(n));
}

} // namespace platform
