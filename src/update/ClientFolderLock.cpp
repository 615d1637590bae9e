/*
 * Builds the lock file path: normalized folder, a backslash when missing, "update", then
 * kLockSuffix.
 */
#include "update/ClientFolderLock.h"

#include "update/NormalizePath.h"
#include "update/UpdaterTransaction.h"

namespace update {

QString ClientFolderLockPath(const QString& clientFolder)
{
    QString folder = NormalizePath(clientFolder);
    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    return folder + QStringLiteral("update") + kLockSuffix;
}

} // namespace update
