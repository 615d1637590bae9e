// The commit journal: what an update transaction is doing to the client
// folder, kept durably in that folder (commit.~jnl) so that a run killed in
// the middle (a power cut, a kill, the session ending) can be finished or
// undone at the next start.
//
// States, in the order a transaction writes them:
//  - staging: files are being moved aside (<name>.~del) and staged
//    (<name>.~new); no target has new content yet. Written again before
//    each file is moved aside, naming every one moved aside so far (an
//    engine that knows its moves in advance names them all at once: a
//    named file not moved yet still has its target, and stays). Undone
//    at recovery: every moved-aside file it names whose target is missing
//    goes back to its name (a .~del it does not name is a leftover of
//    another run and stays). A staging journal naming nothing (written by
//    an earlier build) has every moved-aside file below the folder go back.
//  - commit: pass 1 (staged files take their target names) is about to run
//    or running; the journal lists every target with its moved-aside and
//    staged names. Undone at recovery: each target that already got its new
//    content goes back to <name>.~new, each .~del back to its name.
//  - done: pass 1 has finished. Finished at recovery: the staged files still
//    waiting take their names, the moved-aside files are deleted - the old
//    copy of a replaced file only once its target exists.
// Recovery handles a name ending in a staging suffix before its base name
// ("X.~del" before "X"). The journal is removed when the commit (or the
// rollback, or the recovery) is through; a recovery that could not rename or
// delete something keeps it, so that the next start tries again.
//
// Text format, UTF-8, one line per item, LF endings:
//   ClientUpdater commit journal 1
//   state <staging|commit|done>
//   <d or -><n or -> <name relative to the client folder>   (one per target)
//   end <number of targets> <CRC32 of everything before this line, 8 hex>
// In names, '%' and control characters are written as %XX. A journal whose
// end line is missing or does not match is torn and never acted on.
//
// Every function runs on the caller's thread (the main thread) and works on
// the folder it is given (engine form); names read from a journal are
// outside input and are checked to lie inside that folder before any file is
// touched.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace update {

enum class TJournalState { Staging, Commit, Done };

struct TJournalEntry {
    QString Name; // relative to the client folder, backslash-separated
    bool Aside = false; // the commit deletes <Name>.~del
    bool Staged = false; // the commit renames <Name>.~new to <Name>
    bool operator==(const TJournalEntry&) const = default;
};

struct TCommitJournal {
    TJournalState State = TJournalState::Staging;
    std::vector<TJournalEntry> Entries;
};

// The journal's file name in the client folder, and the name it is written
// under before it takes its place.
QString JournalPath(const QString& clientFolder);
QString JournalTempPath(const QString& clientFolder);

QByteArray FormatJournal(const TCommitJournal& journal);
// nullopt for a torn or unreadable text.
std::optional<TCommitJournal> ParseJournal(const QByteArray& text);

// Writes the journal durably: a temporary file is written and synced, then
// renamed over the journal, then the folder is synced. Raises EOSError.
void WriteJournal(const QString& clientFolder, const TCommitJournal& journal);
// Removes the journal (and a temporary one) and syncs the folder; raises
// nothing.
void RemoveJournal(const QString& clientFolder) noexcept;

// The name of a target relative to the client folder, or empty when the
// target does not lie below it.
QString JournalName(const QString& clientFolder, const QString& target);

struct TRecoveryResult {
    enum TOutcome { recNone, recFinished, recUndone, recDiscarded };
    TOutcome Outcome = recNone;
    int Count = 0; // targets (or moved-aside files) handled
    QStringList Problems; // boot log lines for what could not be done
    bool Kept = false; // the journal stays: the next start tries again
};

// Finishes or undoes the commit that a journal in the client folder
// describes (see the states above), then removes the journal unless a
// rename or a deletion failed (Kept). A torn or
// unreadable journal is removed without touching anything else; a name that
// leaves the folder is skipped and reported. Raises nothing.
TRecoveryResult RecoverInterruptedCommit(const QString& clientFolder) noexcept;
// Boot log lines of a recovery: nothing for recNone, else
// "Interrupted update finished: <n> files" / "Interrupted update undone: <n>
// files" / "Unreadable commit journal removed", then the problems, then
// "Commit journal kept: the next start tries again" when Kept.
QStringList RecoveryLogLines(const TRecoveryResult& result);

} // namespace update
