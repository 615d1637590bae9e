#include "platform/NamedObjects.h"

#include "platform/Folders.h"
#include "platform/PlatformErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype kMaxFileName = 64;
constexpr qsizetype kKeptPrefix = 40;

// Creates the folder (mode 0700) when missing and checks that it is private.
void CheckPrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot create the folder ") + folder);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot read the folder ") + folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        throw errors::EOSError(
            EACCES, QStringLiteral("The folder ") + folder + QStringLiteral(" is not a private folder of this user"));
}

} // namespace

QString NamedObjectFolder()
{
    const QString runtime = GetEnv(QStringLiteral("XDG_RUNTIME_DIR"));
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        folder = QDir::cleanPath(runtime) + QStringLiteral("/ClientUpdater");
    else
        folder = TempFolder() + QStringLiteral("ClientUpdater-") + QString::number(::getuid());
    CheckPrivateFolder(folder);
    return folder + u'/';
}

QString NamedObjectFileName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("~");
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    for (const unsigned char c : name.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            result += QChar(c);
        } else {
            result += u'%';
            result += QChar(hex[c >> 4]);
            result += QChar(hex[c & 15]);
        }
    }
    if (result.size() > kMaxFileName) {
        const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
        result = result.left(kKeptPrefix) + u'~' + QString::fromLatin1(digest.left(16));
    }
    return result;
}

QString NamedObjectPath(const QString& name, const QString& suffix)
{
    return NamedObjectFolder() + NamedObjectFileName(name) + suffix;
}

} // namespace platform
