// TCrcCache: the CRC32 of the client folder's files remembered between
// runs, so that an inventory of an unchanged folder reads sizes and times
// only, not every file's content.
//
// A remembered CRC32 is trusted only while the file's whole identity
// (platform/FileIdentity.h: size, last-write time, change time, file id,
// volume id) is what it was when the content was read. A file whose
// last-write or change time is less than kRacyWindowMs older than the end
// of its read (Now() of the process clock, support/DateTime.h) is never
// remembered: it could still change within the same tick of the file
// system's clock and keep its times. Only CRC32s computed here from a file's
// content are remembered; a file the update writes is a new file (new id,
// new change time) and is read again the first time it is asked for.
//
// The cache lives per user, outside the client folder: in the user's cache
// folder of this machine, CacheFolder()/<AppName()>/CrcCache/<key>.crc, where the key is
// the MD5 of the client folder's real path and of its file and volume id.
// The file is written whole under a temporary name in the same folder and
// renamed over the old one, so a reader sees an old or a new whole file:
// when two processes use the cache at once, the last whole write wins.
//
// File layout (little-endian):
//   magic "CRCCACHE" (8 bytes), version u32, entry count u32,
//   payload size u32, CRC32 of the payload u32, then the payload:
//   the folder key (u16 length + bytes), then per entry the path
//   (u16 length + UTF-8 bytes), size i64, last-write time i64, change time
//   i64, file id u64, volume id u64, CRC32 u32.
// A file that is not the current user's own and private
// (platform/PrivateFile.h), larger than kMaxFileBytes, of another version or
// folder, cut, or whose checksum or counts disagree is ignored whole and
// rebuilt at the next Save. At most kMaxEntries entries, and no more than
// fit in kMaxFileBytes, are kept: the ones used in this run first. The folder keeps at most kMaxCacheFiles cache
// files (one per client folder): after a save the least recently written
// beyond that are removed, and so are temporary files a process left more
// than an hour before.
//
// Single-threaded (the inventory's thread). The cache is never required: a
// failure to find, read or write it only costs the reads it would have
// saved; Save never raises.
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>

namespace update {

class TCrcCache {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int64_t kRacyWindowMs = 2000;
    static constexpr int kMaxEntries = 100000;
    static constexpr int kMaxPathBytes = 4096;
    static constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxCacheFiles = 16;

    // The cache of the client folder (engine or native form), loaded from
    // its file when that is usable. With no usable folder identity the
    // cache stays empty and is never saved.
    explicit TCrcCache(const QString& clientFolder);

    // The path of the cache file of a client folder; empty when the
    // folder's identity cannot be read.
    static QString FileFor(const QString& clientFolder);

    // The CRC32 of the file's content (0 for an empty file): the remembered
    // one while the file's identity matches, else read with FileCRC32 and
    // remembered when the file is old enough. Raises EOSError as FileCRC32.
    uint32_t Crc(const QString& path);

    // Writes the cache file when anything was learnt or forgotten since the
    // load. Failures are written to the boot log only.
    void Save() noexcept;

    // Counts of this object's life, for the boot log and the tests.
    int Hits() const { return FHits; }
    int Reads() const { return FReads; }
    // Whether the file was loaded and trusted.
    bool Loaded() const { return FLoaded; }

private:
    struct TEntry {
        platform::TFileIdentity Identity;
        uint32_t Crc = 0;
        bool Used = false;
    };

    void Load();
    QByteArray Serialize() const;
    void Prune(const QString& folder) const;

    QString FFile; // empty: no cache for this folder
    QByteArray FKey;
    QHash<QString, TEntry> FEntries;
    bool FLoaded = false;
    bool FChanged = false;
    int FHits = 0;
    int FReads = 0;
};

} // namespace update
