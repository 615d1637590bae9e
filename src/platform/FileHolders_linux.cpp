// Linux: every process whose open files (/proc/<pid>/fd/*) include the file,
// compared by device and inode, so any name of the file matches. The
// program's name is the base name of /proc/<pid>/exe, or its short command
// name when that link cannot be read. Processes of other users are not
// readable and are passed over.
#include "platform/FileHolders.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

namespace {

QString ProgramNameOf(const QString& processFolder)
{
    const QString exe = QFileInfo(processFolder + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    QFile comm(processFolder + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.read(64)).trimmed();
    return QStringLiteral("?");
}

} // namespace

QStringList ProgramsHoldingFile(const QString& path)
{
    struct stat wanted{};
    if (stat(NativePath(path).constData(), &wanted) != 0)
        return {};
    QStringList holders;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        const QString folder = QStringLiteral("/proc/") + pid;
        const QStringList descriptors = QDir(folder + QStringLiteral("/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& fd : descriptors) {
            struct stat open{};
            // stat follows the descriptor's link to the open file itself.
            if (stat(QFile::encodeName(folder + QStringLiteral("/fd/") + fd).constData(), &open) != 0)
                continue;
            if (open.st_dev == wanted.st_dev && open.st_ino == wanted.st_ino) {
                holders.append(QStringLiteral("%1 (%2)").arg(ProgramNameOf(folder), pid));
                break;
            }
        }
        if (holders.size() >= kMaxFileHolders)
            break;
    }
    return holders;
}

} // namespace platform
