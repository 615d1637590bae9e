// TUpdaterTransaction: the set of staged changes of one update, committed
// or rolled back as a whole. Files of the client folder are never
// overwritten in place: new content is staged as <target>.~new (actCopy),
// the old file is moved aside to <target>.~del (actDelete), and each staged
// name is recorded here.
//
// Commit: pass 1 gives every staged file its target name (rename that never
// replaces; a failure raises ENError "Не удалось скопировать файл: " +
// target and stops, renames done so far stay done); the client folder's
// file system is then flushed to disk once (staged contents and new names):
// a flush that fails - or a write-back error of that file system at any time
// since the instance got its folder - raises EOSError before "done", and the
// caller rolls back; pass 2 deletes every
// moved-aside file with DeleteFileForced, leaving the release of their
// space to a thread of its own.
// Rollback (every rename failure ignored): each committed target goes back
// to its .~new name and its .~del file back to the target name; a committed
// target whose .~del file is already gone keeps its new content, so no
// target is left without a file; then every remaining .~del returns to its
// target name. Staged .~new files that were never committed stay on disk.
//
// Commit journal: an instance made for a client folder keeps a journal there
// (CommitJournal.h) so that a run killed half-way is finished or undone at
// the next start: "staging" naming every file moved aside so far, written
// again before each further file goes aside (GlobalBeginStaging) - or once
// for a set named before any of it goes aside; every
// target with its .~del and .~new before pass 1; "done" after pass 1 and its
// flush; removed after pass 2, and after a rollback. A journal that cannot
// be written raises EOSError from the commit before any file is renamed; a
// journal of another run still in the folder (a recovery that has not been
// through) is never written over: ENError "Не удалось обновить файл: " +
// its path, before any file is touched.
// Once "done" is on disk the commit stands: a moved-aside file that pass 2
// cannot delete is logged and left behind, the commit raises nothing, and a
// rollback asked for afterwards changes nothing. Without a folder no journal
// is kept, and a failure of pass 2 raises as described above.
//
// One process-wide instance, driven through the Global* class operations.
// Main thread only.
#pragma once

#include "update/CommitJournal.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {
class TFileSystemFlush;
}

namespace update {

enum TActionUpdate { actCopy = 0, actDelete = 1 };

class TUpdaterTransaction {
public:
    struct TChange {
        QString Name;
        TActionUpdate Action;
    };

    // Replaces any instance by a new, empty one; with a client folder the
    // instance keeps its commit journal there.
    static void GlobalInitInstance(const QString& journalFolder = {});
    TUpdaterTransaction();
    ~TUpdaterTransaction();
    // Called before a file of the client folder is moved aside to `aside`
    // (its .~del name): writes the "staging" journal naming it with every
    // file moved aside before, unless it names it already. Nothing without
    // an instance or a journal folder. Raises EOSError, and ENError
    // "Не удалось обновить файл: " + aside for a file outside that folder.
    static void GlobalBeginStaging(const QString& aside = {});
    // The same for a whole set of files about to go aside: one journal
    // write names them all (with every file named before), so that an
    // engine that knows its moves in advance pays one durable write, not
    // one per file. A name the journal holds already is not written again;
    // an empty set writes nothing.
    static void GlobalBeginStaging(const QStringList& asides);
    static void GlobalFreeInstance();
    // Records a change; nothing without an instance.
    static void GlobalAddChange(const QString& fileName, TActionUpdate action);
    // Commit / rollback on the instance (an empty one is made when missing).
    static void GlobalCommitChanges();
    static void GlobalRollbackChanges();
    static TUpdaterTransaction* Instance();

    // Clears the read-only mark, then deletes the file, ignoring whether the
    // deletion worked (a file still in use stays). When the mark cannot be
    // cleared (a file of another owner) the file is deleted all the same
    // where its folder allows it; EOSError only when that fails too, e.g.
    // for a missing file. A link is removed itself, never what it names.
    // With releaseSpaceLater the name goes as before but the space of the
    // content may be given back after the return, on a thread of its own
    // (platform/SpaceRelease.h): the commit's pass 2 deletes the old copies
    // so, and the caller goes on (restarts the client) meanwhile.
    static void DeleteFileForced(const QString& fileName, bool releaseSpaceLater = false);

    // Names are kept normalised (NormalizePath), sorted ignoring case; the
    // first recording of a name wins.
    const std::vector<TChange>& ChangesList() const { return FChangesList; }
    const std::vector<TChange>& CommitedChanges() const { return FCommitedChanges; }
    // Whether a change of this (normalised) name is recorded, whatever its
    // action; names compare ignoring case. A binary search of ChangesList.
    bool Records(const QString& name) const;

    // Also starts watching the folder's file system for write-back errors.
    void SetJournalFolder(const QString& folder);
    void BeginStaging(const QString& aside = {});
    void BeginStaging(const QStringList& asides);
    // True once "done" is on disk: the commit stands whatever follows.
    bool Committed() const { return FCommitted; }
    void AddChange(const QString& fileName, TActionUpdate action);
    void CommitChanges();
    void RollbackChanges();

private:
    static void AddSorted(std::vector<TChange>& list, const QString& name, TActionUpdate action);
    static bool Contains(const std::vector<TChange>& list, const QString& name, TActionUpdate action);

    void WriteCommitJournal(bool passOneDone);
    // The journal's name for the file moved aside to `aside`; raises
    // ENError "Не удалось обновить файл: " + aside for one outside the folder.
    QString StagingName(const QString& aside) const;
    // Before this instance's first journal: raises when the folder holds one.
    void CheckNoOtherJournal() const;
    void RemoveCommitJournal();

    std::vector<TChange> FChangesList;
    std::vector<TChange> FCommitedChanges;
    QString FJournalFolder;
    std::unique_ptr<platform::TFileSystemFlush> FFlush; // of the journal folder's file system
    bool FJournalWritten = false;
    bool FCommitted = false;
    std::vector<TJournalEntry> FStagingEntries; // files moved aside, for the "staging" journal
    QSet<QString> FStagingNames; // their journal names, case-folded

    static std::unique_ptr<TUpdaterTransaction> TransactionInstance;
};

// Suffixes of the staged names; both five characters long.
inline const QString kNewSuffix = QStringLiteral(".~new");
inline const QString kDelSuffix = QStringLiteral(".~del");
// Suffix of the commit journal kept in the client folder while a commit
// runs, and of the resume record kept beside a partly downloaded staged
// file. Like the staged names, no file from an update source may end with
// one of them.
inline const QString kJournalSuffix = QStringLiteral(".~jnl");
inline const QString kResumeSuffix = QStringLiteral(".~res");
// Suffix of the file an updater locks in the client folder for its whole
// run (ClientFolderLock.h); reserved like the others.
inline const QString kLockSuffix = QStringLiteral(".~lck");

// The names of one file during an update, all built from one normalised path
// (NormalizePath), so that its moved-aside and its staged name always name
// the same target.
struct TStagingNames {
    QString Target;
    QString Aside; // Target + ".~del"
    QString Staged; // Target + ".~new"
};
TStagingNames StagingNamesOf(const QString& target);

} // namespace update
