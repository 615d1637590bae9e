// The states a power cut may leave of a folder, built from the folder as it
// was before a run and the record of the file operations the run made in it
// (platform/FileOpRecord.h, UPDATER_FS_RECORD). The model is a file system
// that keeps only what was flushed:
//  - a file's data (writes, truncations, mode, time) is durable up to its
//    last fsync, or up to the last syncfs; what came after may be lost
//    whole, cut short (a prefix of the bytes), or lost while the mode and
//    time set after it are kept (as delayed allocation can leave it);
//  - a name operation (create, rename, unlink, mkdir) is durable once its
//    folder was synced (syncdir) or after a syncfs; the ones after may each
//    be kept or lost, in any combination that keeps every operation an
//    operation on the same name depends on (a rename of a created file only
//    with its create), applied in their order;
//  - for every point right before a folder sync or a syncfs, and after the
//    last operation,
//    the states are: every admissible subset of the name operations not
//    yet durable (all of them while they are at most six, else the
//    prefixes and each prefix with one later operation and what it needs),
//    each with the unflushed data of every file lost or kept, and a prefix
//    of them (a cut at one moment) also with that data cut short or
//    reduced to its attributes. A cut between two of those points is among
//    them: it keeps a prefix of the operations since the last one (a cut
//    right before a file's fsync differs only in that file's data).
// States that come out the same (same names, folders, contents and times)
// are counted once: Distinct holds each with the first way it was reached.
// Not modelled: one file's data lost while another's is kept (all files
// take the same choice), a rename or unlink taking effect in part (ext4 journals
// each whole), data blocks reordered inside a write (a cut keeps a prefix),
// fsync of a file making its new name durable (ext4 does in practice; here
// only a folder sync or syncfs does), and the time of a folder.
//
// Plain values; no threads, no files except in MaterialiseCrashState.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace testkit {

struct TFileOp {
    enum TKind { Create, Write, Truncate, Mode, Time, Fsync, Rename, RenameNoReplace, Unlink, Mkdir, SyncDir, SyncFs };
    TKind Kind = Create;
    QString Path; // relative to the folder, '/' between names; empty: the folder itself
    QString To; // the new name of a rename
    int64_t Number = 0; // offset of a write, size of a truncation, mode, UTC ms of a time
    QByteArray Bytes; // the bytes of a write
    QString Text() const; // one line for a report: "rename a b"
};

// The operations of a record on the folder `root` (its native path, as the
// updater saw it) and below, in order; a syncfs on any path is kept (the
// folder is on one file system with whatever the run flushed). Operations
// elsewhere are left out. nullopt when a line cannot be read.
std::optional<std::vector<TFileOp>> ParseFileOpRecord(const QByteArray& record, const QString& root);

struct TCrashFile {
    QByteArray Content;
    std::optional<int64_t> TimeUtcMs; // as recorded; none: whatever the disk gives
    bool operator==(const TCrashFile&) const = default;
};

struct TCrashState {
    std::map<QString, TCrashFile> Files; // relative name -> file
    std::set<QString> Folders; // relative names of the folders below the root
    // The same for two states that would look the same on disk.
    QByteArray Key() const;
};

struct TCrashStates {
    std::vector<TCrashState> Distinct;
    std::vector<QString> How; // for each distinct state: the crash that made it
    int Explored = 0; // states built, before the duplicates were dropped
    bool Capped = false; // maxExplored was reached: the rest were not built
};

TCrashStates ExploreCrashStates(const TCrashState& before, const std::vector<TFileOp>& ops, int maxExplored);

// Writes the state's folders and files into `folder` (which exists and has
// none of them), each file with its time when it has one. false on a
// failure.
bool MaterialiseCrashState(const TCrashState& state, const QString& folder);

} // namespace testkit
