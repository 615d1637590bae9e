// SnapshotFolder on Windows: a file's mode is its read-only attribute, a
// link (symbolic link or junction) is pictured by its target and never
// followed; times to the 100 ns the file system keeps.
#include "testkit/FolderSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

namespace testkit {

namespace {

// QString::toStdString gives UTF-8, so the keys here are the UTF-8 bytes of the names rather than
// raw native bytes.
std::string Utf8(const QString& s)
{
    return s.toStdString();
}

std::string ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

// Same walk as on Linux, but through QDir and the Win32 attribute call. Keys use '/' between parts
// whatever the native separator is.
void Walk(const QString& root, const QString& rel, TFolderSnapshot& out)
{
    const QString folder = rel.isEmpty() ? root : root + u'/' + rel;
    QDir dir(folder);
    // A folder that does not exist (or is gone) is keyed with a trailing slash, as "/" for the
    // root.
    if (!dir.exists()) {
        out[Utf8(rel) + "/"] = "<unreadable folder>";
        return;
    }
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString r = rel.isEmpty() ? name : rel + u'/' + name;
        const QString full = root + u'/' + r;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const std::wstring native = QDir::toNativeSeparators(full).toStdWString();
        // GetFileAttributesExW reads the attributes of the name itself without opening it, so a
        // link is not followed here.
        if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) {
            out[Utf8(r)] = "<vanished>";
            continue;
        }
        const std::string mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? "ro" : "rw";
        // Checked before the directory bit: a junction carries both attributes, and without this
        // order Walk would descend through it.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            out[Utf8(r)] = "link -> " + Utf8(QFileInfo(full).symLinkTarget());
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[Utf8(r)] = "folder mode " + mode;
            Walk(root, r, out);
        } else {
            // The two 32-bit halves of FILETIME form one count of 100 ns ticks. For example, high
            // 1 and low 5 give 4294967301.
            const quint64 time = (quint64(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
            out[Utf8(r)] = "file mode " + mode + " time " + std::to_string(time) + " content " + ReadAll(full);
        }
    }
}

} // namespace

TFolderSnapshot SnapshotFolder(const QString& root)
{
    TFolderSnapshot result;
    Walk(root, {}, result);
    return result;
}

} // namespace testkit
