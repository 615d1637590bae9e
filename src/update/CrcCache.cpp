/*
 * Keeps the CRC32 values of a client folder's files on disk between runs and hands them back while
 * a file's identity is unchanged. The constructor derives the folder's key and cache file path and
 * loads the file. Crc answers from the loaded entries, or reads the file and then records or drops
 * its entry. Save serializes the entries to a temporary file, renames it over the cache and prunes
 * the cache folder. FFile is the shared switch: while it is empty nothing is looked up, remembered
 * or saved, and FChanged, set only by Crc, is what makes Save write at all.
 */
#include "update/CrcCache.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "support/BootLog.h"
#include "support/Crc32.h"
#include "support/DateTime.h"
#include "support/Md5.h"
#include "support/ProcessSettings.h"
#include "update/FileCrc.h"
#include "update/FileInfo.h"

#include <QUuid>

#include <algorithm>
#include <optional>
#include <vector>

namespace update {

namespace {

constexpr char kMagic[8] = {'C', 'R', 'C', 'C', 'A', 'C', 'H', 'E'};
// Magic plus version, count, payload size and checksum as four u32 values: 24 bytes before the
// payload.
constexpr qsizetype kHeaderSize = 8 + 4 * 4;
// An entry's bytes beside its path: the path's length, five 64-bit fields
// and the CRC32.
constexpr qsizetype kEntryFixedBytes = 2 + 5 * 8 + 4;

// Each writer appends the value's bytes low byte first, matching TReader::Uint.
void PutU16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void PutU32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

void PutU64(QByteArray& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// The length is stored as u16, so the input must stay under 65536 bytes: the key is 32 hex digits,
// and Serialize skips paths over kMaxPathBytes.
void PutBytes(QByteArray& out, const QByteArray& bytes)
{
    PutU16(out, uint16_t(bytes.size()));
    out.append(bytes);
}

// Reads the little-endian fields of a byte range; every read checks the
// bound, and a read past it leaves the reader failed for good.
class TReader {
public:
    TReader(const char* data, qsizetype size) : FData(data), FSize(size) {}
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FPos == FSize; }

    // Assembles the value low byte first. A short range or an earlier failure returns 0 and leaves
    // Ok false, so callers check Ok once after a run of reads.
    uint64_t Uint(int bytes)
    {
        if (!FOk || FSize - FPos < bytes) {
            FOk = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(uint8_t(FData[FPos + i])) << (8 * i);
        FPos += bytes;
        return v;
    }
    // A u16 length, then that many bytes. A length above limit fails the reader, for example a key
    // field over 64 bytes or a path over kMaxPathBytes.
    QByteArray Bytes(int limit)
    {
        const qsizetype n = qsizetype(Uint(2));
        if (!FOk || n > limit || FSize - FPos < n) {
            FOk = false;
            return {};
        }
        QByteArray bytes(FData + FPos, n);
        FPos += n;
        return bytes;
    }

private:
    const char* FData;
    qsizetype FSize;
    qsizetype FPos = 0;
    bool FOk = true;
};

// Division rounding toward negative infinity, used to turn nanosecond times into milliseconds: -1
// ns gives -1 ms, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct TFolderKey {
    QByteArray Key;
    QString File;
};

// The key mixes the real path with the volume and file id, so a folder reached through another
// spelling shares its cache, while a folder with the same path but another file id gets another
// key.
std::optional<TFolderKey> FolderKeyOf(const QString& clientFolder)
{
    const QString real = platform::RealPath(clientFolder);
    const std::optional<platform::TFileIdentity> id = platform::FileIdentityOf(clientFolder);
    // Either part missing means no key, and the cache then stays empty and unsaved.
    if (real.isEmpty() || !id)
        return std::nullopt;
    TFolderKey key;
    key.Key = support::Md5Hex(real.toUtf8() + '\n' + QByteArray::number(id->VolumeId) + ':'
                              + QByteArray::number(id->FileId));
    try {
        key.File = platform::EnginePath(platform::CacheFolder() + support::AppName() + QStringLiteral("/CrcCache/")
                                        + QString::fromLatin1(key.Key) + QStringLiteral(".crc"));
    } catch (const std::exception&) {
        return std::nullopt; // no cache folder for this user: no cache
    }
    return key;
}

void LogIgnored(const QString& file, const QString& why)
{
    support::WriteBootLog(QStringLiteral("CRC cache ignored: ") + file + QStringLiteral(" (") + why + u')');
}

} // namespace

TCrcCache::TCrcCache(const QString& clientFolder)
{
    if (const std::optional<TFolderKey> key = FolderKeyOf(clientFolder)) {
        FKey = key->Key;
        FFile = key->File;
        Load();
    }
}

QString TCrcCache::FileFor(const QString& clientFolder)
{
    const std::optional<TFolderKey> key = FolderKeyOf(clientFolder);
    return key ? key->File : QString();
}

void TCrcCache::Load()
{
    // A missing file is the normal first-run case and is not logged.
    if (!platform::FileExists(FFile))
        return;
    if (!platform::IsPrivateFile(FFile))
        return LogIgnored(FFile, QStringLiteral("not the user's own private file"));
    // Read shared every way: a save of another process may rename its file
    // over this one meanwhile, and this read goes on with the old whole file.
    if (platform::FileSize(FFile) > kMaxFileBytes)
        return LogIgnored(FFile, QStringLiteral("size"));
    QByteArray data;
    try {
        platform::ReadFileBlocks(FFile, 64 * 1024, [&](const char* block, size_t size) {
            // The append is capped at kMaxFileBytes + 1 bytes, so a file that grew past the bound
            // after the size check stops collecting there and still fails the size test below.
            const qsizetype room = kMaxFileBytes + 1 - data.size();
            data.append(block, std::min(qsizetype(size), room));
        });
    } catch (const std::exception&) {
        return LogIgnored(FFile, QStringLiteral("cannot be read"));
    }
    if (data.size() > kMaxFileBytes || data.size() < kHeaderSize)
        return LogIgnored(FFile, QStringLiteral("size"));
    if (!std::equal(std::begin(kMagic), std::end(kMagic), data.constData()))
        return LogIgnored(FFile, QStringLiteral("not a cache file"));
    // This reader cannot run short: data holds at least kHeaderSize bytes, so the four reads below
    // always succeed.
    TReader header(data.constData() + 8, kHeaderSize - 8);
    const uint32_t version = uint32_t(header.Uint(4));
    const uint32_t count = uint32_t(header.Uint(4));
    const uint32_t payloadSize = uint32_t(header.Uint(4));
    const uint32_t checksum = uint32_t(header.Uint(4));
    if (version != kVersion)
        return LogIgnored(FFile, QStringLiteral("version %1").arg(version));
    const char* payload = data.constData() + kHeaderSize;
    // The stored payload size must equal exactly what follows the header, so a cut file and an
    // appended one are both rejected before the checksum runs.
    if (qsizetype(payloadSize) != data.size() - kHeaderSize)
        return LogIgnored(FFile, QStringLiteral("cut or extended"));
    if (support::Crc32(0, payload, payloadSize) != checksum)
        return LogIgnored(FFile, QStringLiteral("checksum"));
    // The count comes from a checksummed header, yet it still bounds the reserve below, so a file
    // claiming more than kMaxEntries is refused before memory is set aside.
    if (count > uint32_t(kMaxEntries))
        return LogIgnored(FFile, QStringLiteral("too many entries"));
    TReader in(payload, payloadSize);
    // The first payload field is the folder key; a file whose stored key differs from this
    // folder's is refused.
    if (in.Bytes(64) != FKey)
        return LogIgnored(FFile, QStringLiteral("another folder"));
    QHash<QString, TEntry> entries;
    entries.reserve(count);
    // Reading stops at the first failed field, and the whole file is then rejected below, so a
    // partial set of entries is never used.
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        const QByteArray path = in.Bytes(kMaxPathBytes);
        TEntry e;
        e.Identity.Size = int64_t(in.Uint(8));
        e.Identity.WriteTimeNs = int64_t(in.Uint(8));
        e.Identity.ChangeTimeNs = int64_t(in.Uint(8));
        e.Identity.FileId = in.Uint(8);
        e.Identity.VolumeId = in.Uint(8);
        e.Crc = uint32_t(in.Uint(4));
        if (in.Ok())
            entries.insert(QString::fromUtf8(path), e);
    }
    // Two paths may read as one (a name that is no valid text): the later
    // entry stands, as a miss costs one read only.
    if (!in.Ok() || !in.AtEnd())
        return LogIgnored(FFile, QStringLiteral("entries"));
    // Entries replace FEntries only after every check has passed. FChanged stays false, so a load
    // alone writes nothing.
    FEntries = std::move(entries);
    FLoaded = true;
}

uint32_t TCrcCache::Crc(const QString& path)
{
    const std::optional<platform::TFileIdentity> before = platform::FileIdentityOf(path);
    // A hit needs the file's current identity to equal the stored one field by field. The hit
    // marks the entry Used, so Serialize keeps it first.
    if (before && !FFile.isEmpty()) {
        const auto it = FEntries.find(path);
        if (it != FEntries.end() && it->Identity == *before) {
            it->Used = true;
            ++FHits;
            return it->Crc;
        }
    }
    const uint32_t crc = FileCRC32(path);
    ++FReads;
    if (FFile.isEmpty())
        return crc;
    // The identity taken after the read must equal the one taken before, so a file changed during
    // the read is not remembered with a CRC of mixed content.
    const std::optional<platform::TFileIdentity> after = platform::FileIdentityOf(path);
    const int64_t nowUtcMs = platform::LocalMsToUtcMs(DateTimeToLocalMs(support::Now()));
    // With kRacyWindowMs at 2000, a file last changed 1500 ms before now is not remembered, and
    // one changed 3000 ms before is. The newer of the write and change times counts, floored from
    // nanoseconds to milliseconds and compared with now in UTC milliseconds.
    const bool settled = before && after && *before == *after
        && FloorDiv(std::max(after->WriteTimeNs, after->ChangeTimeNs), 1000000) < nowUtcMs - kRacyWindowMs;
    if (settled) {
        FEntries.insert(path, TEntry{*after, crc, true});
        FChanged = true;
    } else if (FEntries.remove(path) > 0) {
        FChanged = true;
    }
    return crc;
}

QByteArray TCrcCache::Serialize() const
{
    // The entries of this run first, then the others, up to the bound.
    std::vector<QHash<QString, TEntry>::const_iterator> kept;
    kept.reserve(size_t(FEntries.size()));
    // Two passes over the hash, used entries then unused ones, stop collecting at kMaxEntries.
    // Within a pass the order is the hash's own.
    for (const bool used : {true, false})
        for (auto it = FEntries.cbegin(); it != FEntries.cend() && kept.size() < size_t(kMaxEntries); ++it)
            if (it->Used == used)
                kept.push_back(it);
    QByteArray payload;
    PutBytes(payload, FKey);
    uint32_t count = 0;
    for (const auto& it : kept) {
        const QByteArray path = it.key().toUtf8();
        // A path too long for a load is skipped. The first entry that would push the file over
        // kMaxFileBytes ends the list, so later entries are dropped even when shorter.
        if (path.size() > kMaxPathBytes)
            continue;
        // The file must stay within what a load takes.
        if (kHeaderSize + payload.size() + kEntryFixedBytes + path.size() > kMaxFileBytes)
            break;
        PutBytes(payload, path);
        PutU64(payload, uint64_t(it->Identity.Size));
        PutU64(payload, uint64_t(it->Identity.WriteTimeNs));
        PutU64(payload, uint64_t(it->Identity.ChangeTimeNs));
        PutU64(payload, it->Identity.FileId);
        PutU64(payload, it->Identity.VolumeId);
        PutU32(payload, it->Crc);
        ++count;
    }
    // The header is built after the payload so that count is the number of entries actually
    // written, which can be below kept.size(), and the checksum covers exactly the payload bytes.
    QByteArray out(kMagic, sizeof kMagic);
    PutU32(out, kVersion);
    PutU32(out, count);
    PutU32(out, uint32_t(payload.size()));
    PutU32(out, support::Crc32(0, payload.constData(), size_t(payload.size())));
    out.append(payload);
    return out;
}

void TCrcCache::Prune(const QString& folder) const
{
    constexpr int64_t kStaleTempMs = 3600 * 1000;
    const platform::LocalMs now = DateTimeToLocalMs(support::Now());
    std::vector<platform::TDirEntry> caches;
    for (platform::TDirEntry& e : platform::ListDirectory(folder)) {
        if (!e.IsFile || e.IsLink)
            continue;
        // Temporary files older than an hour are removed whichever process left them; younger ones
        // may belong to a save still in progress.
        if (e.Name.endsWith(QStringLiteral(".~tmp")) && e.WriteTime < now - kStaleTempMs)
            platform::RemoveFile(folder + u'\\' + e.Name);
        else if (e.Name.endsWith(QStringLiteral(".crc")))
            caches.push_back(std::move(e));
    }
    if (caches.size() <= size_t(kMaxCacheFiles))
        return;
    // Newest first by last-write time. Everything from index kMaxCacheFiles on is removed except
    // this folder's own file: with 20 cache files the 4 oldest go, or 3 when the own file is among
    // them.
    std::sort(caches.begin(), caches.end(),
              [](const platform::TDirEntry& a, const platform::TDirEntry& b) { return a.WriteTime > b.WriteTime; });
    const QString own = FFile.mid(FFile.lastIndexOf(u'\\') + 1);
    for (size_t i = size_t(kMaxCacheFiles); i < caches.size(); ++i)
        if (caches[i].Name != own)
            platform::RemoveFile(folder + u'\\' + caches[i].Name);
}

void TCrcCache::Save() noexcept
{
    // Nothing is written without a cache file, or without a change since the load or the last
    // save.
    if (FFile.isEmpty() || !FChanged)
        return;
    // A name of this process's own: two processes never write one file.
    const QString temp = FFile + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".~tmp");
    try {
        const QByteArray data = Serialize();
        const QString folder = FFile.left(FFile.lastIndexOf(u'\\'));
        // The CrcCache folder may not exist yet on the first save.
        platform::ForceDirectories(platform::QtPath(folder));
        {
            // The scope closes the new file before the rename.
            platform::TNewFile out(temp);
            out.Write(data.constData(), size_t(data.size()));
            out.Close();
        }
        // On a failed rename the temporary file is removed and FChanged stays set, so a later Save
        // on this object tries again.
        if (!platform::RenameReplacing(temp, FFile)) {
            platform::RemoveFile(temp);
            support::WriteBootLog(QStringLiteral("CRC cache not written: ") + FFile);
            return;
        }
        // Pruning follows only a successful write, so the file just written sorts as the newest.
        FChanged = false;
        Prune(folder);
    } catch (const std::exception& e) {
        // Any exception, including one from Serialize or Prune, is logged and swallowed to keep
        // Save noexcept; the temporary file is removed in case it was created.
        platform::RemoveFile(temp);
        support::WriteBootLog(QStringLiteral("CRC cache not written: ") + FFile + QStringLiteral(": ")
                              + QString::fromUtf8(e.what()));
    }
}

} // namespace update
