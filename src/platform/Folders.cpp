#include "platform/Folders.h"

#include "platform/ConfinedFolder.h"
#include "platform/Files.h"
#include "platform/FileOpRecord.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString ExecutableFolder()
{
    const QString path = ExecutablePath();
    if (path.isEmpty())
        return {};
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool ForceDirectories(const QString& path)
{
    if (path.isEmpty())
        return false;
    RecordMissingFolders(path);
    // Beneath the confined folder, from it and never through a link.
    if (const std::optional<bool> made = CreateFoldersBeneath(path))
        return *made;
    return QDir().mkpath(QtPath(path));
}

QString GetEnv(const QString& name)
{
    // Qt reads the wide environment where the system keeps one and decodes
    // the local 8-bit one elsewhere.
    return qEnvironmentVariable(name.toUtf8().constData());
}

} // namespace platform
