// TFilesList: the files under a root folder that match a set of path masks,
// keyed by their path relative to the root (sub-folders and name joined with
// backslashes, spelled as found on disk) and sorted by that key ignoring
// case, so that lookup by relative path is a binary search (Find).
//
// Masks are split at backslashes; every level is matched against its own
// part (so with BIN\*.DLL a file named BIN in the root is listed too), and
// a file matched by two masks is listed twice. Hidden entries are included.
// A symbolic link is followed only when what it names lies inside the root,
// so a listing never reaches outside its root. A resume record (a name
// ending in ".~res", see ResumeRecord.h) and the updater's lock file (a name
// ending in ".~lck", ClientFolderLock.h) are not listed by default: in the
// client folder they are the engine's own, no client files. The listing of
// an update source lists them (ListResumeRecords), so that a source offering
// one is refused like any other reserved name.
//
// The list owns its records. Single-threaded.
#pragma once

#include "update/FileCrc.h"
#include "update/FileInfo.h"
#include "update/NormalizePath.h"
#include "update/TypedStringList.h"

#include <QStringList>

#include <memory>

namespace update {

class TFilesList : public TStringList<TFileInfo> {
public:
    TFilesList() = default;

    // Clears the list and fills it; false when the root folder is missing or
    // nothing matches (the list is then empty). Sorted when not empty.
    bool BuildFileList(const QStringList& masks, const QString& rootDir);

    // Creates and builds a list; null when BuildFileList gives false.
    static bool BuildFileList(const QStringList& masks, const QString& rootDir, std::unique_ptr<TFilesList>& list);

    // The checksum cache the records of later builds read their CRC32
    // through (null, the default: none); not owned.
    void UseCrcCache(TCrcCache* cache) { FCrcCache = cache; }

    // Whether later builds list resume records (default: no).
    void ListResumeRecords(bool list) { FListResumeRecords = list; }

private:
    void ScanLevel(const QString& root, const QString& relDir, int index, const QStringList& parts);

    QString FRealRoot; // the root with links resolved, for the link check
    bool FListResumeRecords = false;
    TCrcCache* FCrcCache = nullptr;
};

} // namespace update
