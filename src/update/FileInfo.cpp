/*
 * Builds file records from given fields, from directory entries, or by looking a name up on disk,
 * and converts between local milliseconds and date-times. Records are compared by size, time and,
 * optionally, CRC32. CRC32 fetches the checksum lazily through the record's cache when one is set,
 * and Equals relies on it only while the shared UseCRC flag is on.
 */
#include "update/FileInfo.h"

#include "platform/OsError.h"
#include "platform/PlatformErrors.h"
#include "update/CrcCache.h"
#include "update/FileCrc.h"

namespace update {

// Days from the zero date-time (30.12.1899) to 01.01.1970.
static constexpr int64_t kUnixEpochDays = 25569;

// Example: ms 0 becomes 25569 days of MSecsPerDay, the date-time of 01.01.1970 00:00;
// DateTimeToLocalMs subtracts the same offset.
TDateTime LocalMsToDateTime(platform::LocalMs ms)
{
    return TDateTime::FromMSecs(ms + kUnixEpochDays * TDateTime::MSecsPerDay);
}

platform::LocalMs DateTimeToLocalMs(const TDateTime& value)
{
    return value.MSecs() - kUnixEpochDays * TDateTime::MSecsPerDay;
}

TFileInfo::TFileInfo(const QString& fileName, const QString& filePath, int64_t size, TDateTime fileTime)
    : FPath(filePath), FFileName(fileName), FDT(fileTime), FSize(size)
{}

TFileInfo::TFileInfo(const QString& path, const platform::TDirEntry& entry)
    : FPath(path), FFileName(entry.Name), FDT(LocalMsToDateTime(entry.WriteTime)), FSize(entry.Size)
{}

// The wildcards of a file search; brackets are ordinary characters of a
// name here.
static bool HasWildcards(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

TFileInfo::TFileInfo(const QString& fullFileName)
{
    if (fullFileName.trimmed().isEmpty())
        throw errors::EOSError(platform::InvalidNameError().Code, QStringLiteral("Invalid file name"));
    // The last separator of either kind splits folder from name: "C:\a\b.txt" gives folder "C:\a",
    // "\b.txt" gives "\", and "b.txt" gives no folder and a search of ".".
    const qsizetype slash = std::max(fullFileName.lastIndexOf(u'\\'), fullFileName.lastIndexOf(u'/'));
    // A name directly under the root keeps the root as its folder.
    const QString folder = slash > 0 ? fullFileName.left(slash) : (slash == 0 ? QStringLiteral("\\") : QString());
    const QString namePart = fullFileName.mid(slash + 1);
    const QString searched = folder.isEmpty() ? QStringLiteral(".") : folder;

    auto take = [&](const platform::TDirEntry& e) {
        FPath = folder;
        FFileName = e.Name;
        FDT = LocalMsToDateTime(e.WriteTime);
        FSize = e.Size;
    };
    const bool wildcards = HasWildcards(namePart);
    // An existing exact name is answered from that file alone and never falls back to listing, so
    // an existing empty file leaves the record empty.
    if (!wildcards) {
        // The exact spelling first; other spellings only when it is missing.
        if (platform::FileExists(fullFileName)) {
            platform::TDirEntry e;
            // Where names ignore case, the entry's own spelling.
            e.Name = platform::NameOnDisk(fullFileName);
            if (e.Name.isEmpty())
                e.Name = namePart;
            e.Size = platform::FileSize(fullFileName);
            e.WriteTime = platform::GetLastWriteTime(fullFileName).value_or(0);
            if (e.Size != 0)
                take(e);
            return;
        }
    }
    // Each match overwrites the fields, so the last listed match with a nonzero size wins.
    for (const platform::TDirEntry& e : platform::ListDirectory(searched))
        if (e.IsFile && e.Size != 0
            && (wildcards ? platform::MatchesMask(e.Name, namePart) : platform::SameName(e.Name, namePart)))
            take(e);
}

uint32_t TFileInfo::CRC32() const
{
    // 0 doubles as "not yet computed": a file whose CRC32 is 0 is read again on each call, and a
    // missing file returns 0 without raising.
    if (FCRC32 == 0) {
        const QString full = FullPath();
        if (platform::FileExists(full))
            FCRC32 = FCache ? FCache->Crc(full) : FileCRC32(full);
    }
    return FCRC32;
}

QString TFileInfo::FullPath() const
{
    if (FPath.isEmpty())
        return FFileName;
    if (FPath.endsWith(u'\\') || FPath.endsWith(u'/'))
        return FPath + FFileName;
    return FPath + u'\\' + FFileName;
}

bool TFileInfo::Equals(const TFileInfo* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    if (FSize != other->FSize)
        return false;
    if (FDT != other->FDT)
        return false;
    // The CRC32 is compared only after size and time agree, so checksums are read only for likely
    // matches.
    if (UseCRC && CRC32() != other->CRC32())
        return false;
    return true;
}

bool TFileInfo::CompareFilesEquals(const QString& fileName1, const QString& fileName2, bool useCRC)
{
    if (fileName1.isEmpty() || fileName2.isEmpty())
        return false;
    if (!platform::FileExists(fileName1) || !platform::FileExists(fileName2))
        return false;
    const TFileInfo a(fileName1);
    const TFileInfo b(fileName2);
    // UseCRC is set before comparing and stays set for every later Equals in the process.
    UseCRC = useCRC;
    return a.Equals(&b);
}

} // namespace update
