/*
 * Builds a sorted list of the files below a root folder that match path masks. ScanLevel matches
 * each mask one folder level at a time and records every file relative to the root, sharing
 * FCrcCache. The result is false when the root is missing or nothing matched.
 */
#include "update/FilesList.h"

#include "platform/Files.h"
#include "update/ResumeRecord.h"
#include "update/UpdaterTransaction.h"

namespace update {

bool TFilesList::BuildFileList(const QStringList& masks, const QString& rootDir)
{
    Clear();
    if (!platform::DirectoryExists(rootDir))
        return false;
    FRealRoot = platform::RealPath(rootDir);
    QString root = rootDir;
    // Trailing separators are dropped while at least one character remains: "C:\x\" becomes
    // "C:\x", and "\" stays.
    while (root.size() > 1 && (root.endsWith(u'\\') || root.endsWith(u'/')))
        root.chop(1);
    for (const QString& mask : masks) {
        if (mask.isEmpty())
            continue;
        // A mask such as "bin\*.dll" becomes the parts "bin" and "*.dll", matched at depths 0 and
        // 1.
        const QStringList parts = NormalizePath(mask).split(u'\\');
        ScanLevel(root, QString(), 0, parts);
    }
    if (Count() == 0)
        return false;
    Sort();
    return true;
}

bool TFilesList::BuildFileList(const QStringList& masks, const QString& rootDir, std::unique_ptr<TFilesList>& list)
{
    list = std::make_unique<TFilesList>();
    if (!list->BuildFileList(masks, rootDir)) {
        // On failure the out-parameter is left null, so callers may test the pointer as well as
        // the result.
        list.reset();
        return false;
    }
    return true;
}

void TFilesList::ScanLevel(const QString& root, const QString& relDir, int index, const QStringList& parts)
{
    const QString searched = relDir.isEmpty() ? root : root + u'\\' + relDir;
    const QString& part = parts[index];
    const bool more = index + 1 < parts.size();
    const std::vector<platform::TDirEntry> entries = platform::ListDirectory(searched);
    for (const platform::TDirEntry& e : entries) {
        if (!platform::MatchesMask(e.Name, part))
            continue;
        // The record of a partly downloaded file and the lock of a running
        // updater are the engine's own.
        if (e.IsFile && !FListResumeRecords
            && (IsResumeRecordName(e.Name) || e.Name.endsWith(kLockSuffix, Qt::CaseInsensitive)))
            continue;
        // A link is listed or descended only when it lies inside the root's real path, as
        // IsInsideFolder judges it.
        if (e.IsLink && !platform::IsInsideFolder(FRealRoot, searched + u'\\' + e.Name))
            continue;
        const QString rel = relDir.isEmpty() ? e.Name : relDir + u'\\' + e.Name;
        // Folders are descended only while mask parts remain; a folder matching the last part is
        // not listed.
        if (e.IsDir && more)
            ScanLevel(root, rel, index + 1, parts);
        else if (e.IsFile) {
            auto info = std::make_unique<TFileInfo>(searched, e);
            info->SetCrcCache(FCrcCache);
            AddData(rel, std::move(info));
        }
    }
}

} // namespace update
