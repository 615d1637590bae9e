// TFileInfo: one file of the client folder or of an update source - its
// folder, name, size, local last-write time (milliseconds) and CRC32 - and
// the rule for when two such records describe the same content.
//
// Equals compares size and last-write time and, while the process-wide
// UseCRC is set, the CRC32 as well; names and folders are never compared.
// The CRC32 is read from disk on first use only (and again while it is 0),
// through the record's checksum cache when it has one (CrcCache.h).
//
// A record may be built on any thread (the share engine lists the share
// on one of its own); UseCRC, Equals and CRC32 are the main thread's
// (UseCRC is process-wide and unguarded).
#pragma once

#include "platform/Files.h"
#include "support/DateTime.h"

#include <QString>

#include <cstdint>

namespace update {

class TCrcCache;

using TDateTime = support::DateTime;

// Local wall-clock milliseconds since 1970 as a date-time and back.
TDateTime LocalMsToDateTime(platform::LocalMs ms);
platform::LocalMs DateTimeToLocalMs(const TDateTime& value);

class TFileInfo {
public:
    TFileInfo() = default;
    // Fills the fields as given; the CRC32 stays 0.
    TFileInfo(const QString& fileName, const QString& filePath, int64_t size, TDateTime fileTime);
    // A record of a folder entry found in `path`.
    TFileInfo(const QString& path, const platform::TDirEntry& entry);
    // Looks a file up: the folder part of the name is searched for files
    // matching the name part (ignoring case; wildcards allowed). The last
    // match whose size is not 0 fills the record; otherwise every field stays
    // empty (so a zero-length file yields an empty record). Raises EOSError
    // for a name that is empty after trimming.
    explicit TFileInfo(const QString& fullFileName);

    const QString& FileName() const { return FFileName; }
    const QString& Path() const { return FPath; }
    int64_t Size() const { return FSize; }
    TDateTime FileTime() const { return FDT; }
    // Computed from the file at FullPath on first read (again while 0); a
    // missing file gives 0. Raises EOSError when the file cannot be read.
    uint32_t CRC32() const;
    // Path and FileName joined with one backslash; FileName alone when Path
    // is empty.
    QString FullPath() const;
    int32_t Tag() const { return FTag; }
    // The checksum cache CRC32 goes through (null: none); not owned, it
    // must outlive the record's last CRC32 call.
    void SetCrcCache(TCrcCache* cache) { FCache = cache; }
    void SetTag(int32_t tag) { FTag = tag; }

    // Same object -> true; null -> false; else size, time and (while UseCRC)
    // CRC32 must agree.
    bool Equals(const TFileInfo* other) const;

    // False when either name is empty or either file is missing (UseCRC then
    // unchanged); otherwise sets UseCRC := useCRC (it stays so) and compares
    // records made with TFileInfo(fullFileName).
    static bool CompareFilesEquals(const QString& fileName1, const QString& fileName2, bool useCRC);

    static inline bool UseCRC = false;

private:
    QString FPath;
    QString FFileName;
    TDateTime FDT;
    mutable uint32_t FCRC32 = 0;
    int64_t FSize = 0;
    int32_t FTag = 0;
    TCrcCache* FCache = nullptr;
};

} // namespace update
