// Linux only: how many descriptors this process holds open on files below a
// folder, read from /proc/self/fd; with removedOnly, only those of files
// whose name is gone. The folder is compared by its canonical path, the form
// /proc gives, so a temporary folder reached through a link is counted too.
// Any thread, tests only.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testkit {

inline int HeldDescriptors(const QString& folder, bool removedOnly = false)
{
    const QString below = QFileInfo(folder).canonicalFilePath() + u'/';
    int held = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(below) && (!removedOnly || target.endsWith(QStringLiteral(" (deleted)"))))
            ++held;
    }
    return held;
}

} // namespace testkit
