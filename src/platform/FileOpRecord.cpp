// The file-operation record, the same on every system: the variable is read
// once; every line is built whole and appended with one unbuffered write on
// a file opened for appending for that line, so lines of several threads
// never interleave. Paths go through NativePath; a content is read back with
// the file layer's own reader. The thread's error state is kept across a
// recording call (the calls sit between a system call and its check).
#include "platform/FileOpRecord.h"

#ifdef UPDATER_FAULT_POINTS

#include "platform/Files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

const QByteArray& RecordFile()
{
    static const QByteArray file = [] {
        const char* name = std::getenv("UPDATER_FS_RECORD");
        return name ? QByteArray(name) : QByteArray();
    }();
    return file;
}

QByteArray PathField(const QString& path)
{
    QByteArray native = NativePath(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native.toPercentEncoding("/");
}

void Append(QByteArray line)
{
    line += '\n';
    const int saved = errno;
    QFile file(QFile::decodeName(RecordFile()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(line);
    errno = saved;
}

} // namespace

bool FileOpRecording() { return !RecordFile().isEmpty(); }

void RecordFileOp(const char* kind, const QString& path)
{
    if (FileOpRecording())
        Append(QByteArray(kind) + ' ' + PathField(path));
}

void RecordFileRename(const QString& from, const QString& to, bool replacing)
{
    if (FileOpRecording())
        Append((replacing ? QByteArray("rename ") : QByteArray("rename-noreplace ")) + PathField(from) + ' '
               + PathField(to));
}

void RecordFileWrite(const QString& path, int64_t offset, const char* data, size_t size)
{
    if (FileOpRecording())
        Append("write " + PathField(path) + ' ' + QByteArray::number(qlonglong(offset)) + ' '
               + QByteArray::fromRawData(data, qsizetype(size)).toBase64());
}

void RecordFileTruncate(const QString& path, int64_t size)
{
    if (FileOpRecording())
        Append("truncate " + PathField(path) + ' ' + QByteArray::number(qlonglong(size)));
}

void RecordFileContent(const QString& path)
{
    if (!FileOpRecording())
        return;
    QByteArray content;
    try {
        ReadFileBlocks(path, 1 << 16, [&content](const char* data, size_t n) { content.append(data, qsizetype(n)); });
    } catch (...) {
        return;
    }
    RecordFileWrite(path, 0, content.constData(), size_t(content.size()));
}

void RecordFileMode(const QString& path, uint32_t native)
{
    if (FileOpRecording())
        Append("mode " + PathField(path) + ' ' + QByteArray::number(native, 8));
}

void RecordFileTime(const QString& path, int64_t utcMs)
{
    if (FileOpRecording())
        Append("time " + PathField(path) + ' ' + QByteArray::number(qlonglong(utcMs)));
}

void RecordMissingFolders(const QString& path)
{
    if (!FileOpRecording())
        return;
    QStringList missing;
    for (QString folder = QtPath(path); !folder.isEmpty() && !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString& folder : missing)
        RecordFileOp("mkdir", folder);
}

} // namespace platform

#else

namespace platform {

bool FileOpRecording() { return false; }
void RecordFileOp(const char*, const QString&) {}
void RecordFileRename(const QString&, const QString&, bool) {}
void RecordFileWrite(const QString&, int64_t, const char*, size_t) {}
void RecordFileTruncate(const QString&, int64_t) {}
void RecordFileContent(const QString&) {}
void RecordFileMode(const QString&, uint32_t) {}
void RecordFileTime(const QString&, int64_t) {}
void RecordMissingFolders(const QString&) {}

} // namespace platform

#endif
