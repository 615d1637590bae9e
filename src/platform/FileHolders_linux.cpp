// Linux: every process whose open files (/proc/<pid>/fd/*) or mapped files
// (/proc/<pid>/maps: its program, its libraries, files it mapped and closed)
// include the file, compared by device and inode, so any name of the file
// matches. The
// program's name is the base name of /proc/<pid>/exe, or its short command
// name when that link cannot be read. Processes of other users are not
// readable and are passed over.
#include "platform/FileHolders.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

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

// Whether a line of /proc/<pid>/maps ("start-end perms offset major:minor
// inode path") names the file. Anonymous mappings have inode 0.
bool MapsLineNames(const QByteArray& line, const struct stat& wanted)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5)
        return false;
    const QList<QByteArray> device = fields[3].split(':');
    if (device.size() != 2)
        return false;
    bool majorOk = false, minorOk = false, inodeOk = false;
    const unsigned major = device[0].toUInt(&majorOk, 16);
    const unsigned minor = device[1].toUInt(&minorOk, 16);
    const qulonglong inode = fields[4].toULongLong(&inodeOk);
    return majorOk && minorOk && inodeOk && inode != 0 && inode == wanted.st_ino
        && makedev(major, minor) == wanted.st_dev;
}

bool MapsFile(const QString& processFolder, const struct stat& wanted)
{
    QFile maps(processFolder + QStringLiteral("/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // A line is short; a bound keeps an odd one from growing without end.
    // The file's size reads 0, so the end is the first empty read.
    constexpr qint64 kMaxLine = 8192;
    for (QByteArray line = maps.readLine(kMaxLine); !line.isEmpty(); line = maps.readLine(kMaxLine)) {
        if (MapsLineNames(line, wanted))
            return true;
    }
    return false;
}

bool HasOpen(const QString& processFolder, const struct stat& wanted)
{
    const QStringList descriptors = QDir(processFolder + QStringLiteral("/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& fd : descriptors) {
        struct stat open{};
        // stat follows the descriptor's link to the open file itself.
        if (stat(QFile::encodeName(processFolder + QStringLiteral("/fd/") + fd).constData(), &open) != 0)
            continue;
        if (open.st_dev == wanted.st_dev && open.st_ino == wanted.st_ino)
            return true;
    }
    return false;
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
        if (HasOpen(folder, wanted) || MapsFile(folder, wanted))
            holders.append(QStringLiteral("%1 (%2)").arg(ProgramNameOf(folder), pid));
        if (holders.size() >= kMaxFileHolders)
            break;
    }
    return holders;
}

} // namespace platform
