/*
 * Filters a folder snapshot by path prefix, and reads every file below a folder into memory, keyed
 * by its path relative to that folder.
 */
#include "testkit/FolderSnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace testkit {

TFolderSnapshot SnapshotPart(const TFolderSnapshot& snapshot, const std::string& prefix, bool inside)
{
    TFolderSnapshot result;
    for (const auto& [path, what] : snapshot)
        if ((path.rfind(prefix, 0) == 0) == inside)
            result.emplace(path, what);
    return result;
}

std::map<QString, QByteArray> FileContents(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files[QDir(root).relativeFilePath(path)] = f.readAll();
    }
    return files;
}

} // namespace testkit
