// Linux: named objects are files (lock files, local sockets), so they live
// in a private folder: $XDG_RUNTIME_DIR/ClientUpdater/ when XDG_RUNTIME_DIR
// names an existing absolute folder (the per-session folder systemd-logind
// gives each user), else TempFolder() + "ClientUpdater-<uid>/". The folder
// is created with mode 0700 and used only when it is a real folder (lstat:
// not a link) owned by the user that grants nothing to group and others;
// otherwise EOSError with EACCES. Tests give each run its own folder by
// pointing XDG_RUNTIME_DIR at a temporary folder.
#include "platform/NamedObjects.h"

#include "platform/Folders.h"
#include "platform/PlatformErrors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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

} // namespace platform
