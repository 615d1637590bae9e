#include "update/UpdaterTransaction.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "platform/FileSystemFlush.h"
#include "platform/Files.h"
#include "platform/OsError.h"
#include "platform/SpaceRelease.h"
#include "support/BootLog.h"
#include "update/CommitJournal.h"
#include "update/NormalizePath.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace update {

std::unique_ptr<TUpdaterTransaction> TUpdaterTransaction::TransactionInstance;

namespace {

QString TargetOf(const QString& recorded) { return recorded.left(recorded.size() - 5); }

bool Exists(const QString& path) { return platform::FileAttributesOf(path).has_value(); }

// Writes the entries of every folder holding one of the changes' names to
// the disk, each folder once. A folder sync that fails is not reported: the
// flush of the commit tries the whole file system after it.
void SyncFoldersOf(const std::vector<TUpdaterTransaction::TChange>& changes)
{
    QSet<QString> folders;
    for (const TUpdaterTransaction::TChange& c : changes) {
        const qsizetype slash = std::max(c.Name.lastIndexOf(u'\\'), c.Name.lastIndexOf(u'/'));
        if (slash <= 0)
            continue;
        const QString folder = c.Name.left(slash);
        if (!folders.contains(folder)) {
            folders.insert(folder);
            platform::SyncFolder(folder);
        }
    }
}

} // namespace

TUpdaterTransaction::TUpdaterTransaction() = default;
TUpdaterTransaction::~TUpdaterTransaction() = default;

void TUpdaterTransaction::SetJournalFolder(const QString& folder)
{
    FJournalFolder = folder;
    FFlush = folder.isEmpty() ? nullptr : std::make_unique<platform::TFileSystemFlush>(folder);
}

void TUpdaterTransaction::GlobalInitInstance(const QString& journalFolder)
{
    TransactionInstance = std::make_unique<TUpdaterTransaction>();
    TransactionInstance->SetJournalFolder(journalFolder);
}

void TUpdaterTransaction::GlobalBeginStaging(const QString& aside)
{
    if (TransactionInstance)
        TransactionInstance->BeginStaging(aside);
}

void TUpdaterTransaction::GlobalBeginStaging(const QStringList& asides)
{
    if (TransactionInstance)
        TransactionInstance->BeginStaging(asides);
}

void TUpdaterTransaction::GlobalFreeInstance() { TransactionInstance.reset(); }

TUpdaterTransaction* TUpdaterTransaction::Instance() { return TransactionInstance.get(); }

void TUpdaterTransaction::GlobalAddChange(const QString& fileName, TActionUpdate action)
{
    if (TransactionInstance)
        TransactionInstance->AddChange(fileName, action);
}

void TUpdaterTransaction::GlobalCommitChanges()
{
    if (!TransactionInstance)
        GlobalInitInstance();
    TransactionInstance->CommitChanges();
}

void TUpdaterTransaction::GlobalRollbackChanges()
{
    if (!TransactionInstance)
        GlobalInitInstance();
    TransactionInstance->RollbackChanges();
}

TStagingNames StagingNamesOf(const QString& target)
{
    const QString normal = NormalizePath(target);
    return {normal, normal + kDelSuffix, normal + kNewSuffix};
}

void TUpdaterTransaction::DeleteFileForced(const QString& fileName, bool releaseSpaceLater)
{
    const auto remove = [releaseSpaceLater](const QString& name) {
        return releaseSpaceLater ? platform::RemoveFileReleasingSpaceLater(name) : platform::RemoveFile(name);
    };
    const auto attributes = platform::FileAttributesOf(fileName);
    if (attributes && attributes->SymLink) {
        remove(fileName);
        return;
    }
    if (!platform::ClearReadOnly(fileName)) {
        const platform::TOsError error = platform::LastOsError();
        if (remove(fileName))
            return;
        throw errors::EOSError(error.Code, fileName);
    }
    remove(fileName);
}

void TUpdaterTransaction::AddSorted(std::vector<TChange>& list, const QString& name, TActionUpdate action)
{
    auto it = std::lower_bound(list.begin(), list.end(), name, [](const TChange& c, const QString& key) {
        return c.Name.compare(key, Qt::CaseInsensitive) < 0;
    });
    if (it != list.end() && it->Name.compare(name, Qt::CaseInsensitive) == 0)
        return;
    list.insert(it, TChange{name, action});
}

bool TUpdaterTransaction::Contains(const std::vector<TChange>& list, const QString& name, TActionUpdate action)
{
    auto it = std::lower_bound(list.begin(), list.end(), name, [](const TChange& c, const QString& key) {
        return c.Name.compare(key, Qt::CaseInsensitive) < 0;
    });
    return it != list.end() && it->Name.compare(name, Qt::CaseInsensitive) == 0 && it->Action == action;
}

bool TUpdaterTransaction::Records(const QString& name) const
{
    auto it = std::lower_bound(
        FChangesList.begin(), FChangesList.end(), name,
        [](const TChange& c, const QString& key) { return c.Name.compare(key, Qt::CaseInsensitive) < 0; });
    return it != FChangesList.end() && it->Name.compare(name, Qt::CaseInsensitive) == 0;
}

void TUpdaterTransaction::AddChange(const QString& fileName, TActionUpdate action)
{
    AddSorted(FChangesList, NormalizePath(fileName), action);
}

void TUpdaterTransaction::CheckNoOtherJournal() const
{
    if (FJournalWritten)
        return;
    const QString path = JournalPath(FJournalFolder);
    if (Exists(path)) {
        const QString text = QStringLiteral("Не удалось обновить файл: ") + path;
        support::WriteBootLog(text);
        throw errors::ENError(text, -1);
    }
}

QString TUpdaterTransaction::StagingName(const QString& aside) const
{
    const QString normal = NormalizePath(aside);
    const QString name = JournalName(FJournalFolder, TargetOf(normal));
    if (name.isEmpty()) {
        const QString text = QStringLiteral("Не удалось обновить файл: ") + normal;
        support::WriteBootLog(text);
        throw errors::ENError(text, -1);
    }
    return name;
}

void TUpdaterTransaction::BeginStaging(const QString& aside)
{
    if (!aside.isEmpty()) {
        BeginStaging(QStringList{aside});
        return;
    }
    if (FJournalFolder.isEmpty() || FJournalWritten)
        return;
    CheckNoOtherJournal();
    WriteJournal(FJournalFolder, TCommitJournal{TJournalState::Staging, FStagingEntries});
    FJournalWritten = true;
}

void TUpdaterTransaction::BeginStaging(const QStringList& asides)
{
    if (FJournalFolder.isEmpty() || asides.isEmpty())
        return;
    CheckNoOtherJournal();
    // Every name is checked before any is taken.
    QStringList names;
    for (const QString& aside : asides)
        names << StagingName(aside);
    bool added = false;
    for (const QString& name : names) {
        const QString key = name.toCaseFolded();
        if (FStagingNames.contains(key))
            continue;
        FStagingNames.insert(key);
        FStagingEntries.push_back(TJournalEntry{name, true, false});
        added = true;
    }
    if (FJournalWritten && !added)
        return;
    WriteJournal(FJournalFolder, TCommitJournal{TJournalState::Staging, FStagingEntries});
    FJournalWritten = true;
}

void TUpdaterTransaction::WriteCommitJournal(bool passOneDone)
{
    CheckNoOtherJournal();
    TCommitJournal journal{passOneDone ? TJournalState::Done : TJournalState::Commit, {}};
    std::map<QString, size_t> index;
    for (const TChange& c : FChangesList) {
        const QString name = JournalName(FJournalFolder, TargetOf(c.Name));
        if (name.isEmpty()) {
            errors::ENError e(QStringLiteral("Не удалось скопировать файл: ") + TargetOf(c.Name), -1);
            support::LogException(e);
            throw e;
        }
        const auto [it, added] = index.try_emplace(name.toCaseFolded(), journal.Entries.size());
        if (added)
            journal.Entries.push_back(TJournalEntry{name, false, false});
        TJournalEntry& entry = journal.Entries[it->second];
        (c.Action == actCopy ? entry.Staged : entry.Aside) = true;
    }
    WriteJournal(FJournalFolder, journal);
    FJournalWritten = true;
    FCommitted = passOneDone;
}

void TUpdaterTransaction::RemoveCommitJournal()
{
    if (!FJournalWritten)
        return;
    RemoveJournal(FJournalFolder);
    FJournalWritten = false;
}

void TUpdaterTransaction::CommitChanges()
{
    const bool journal = !FJournalFolder.isEmpty() && (FJournalWritten || !FChangesList.empty());
    if (journal) {
        // The moved-aside copies and the staged files have their names on
        // the disk before the journal that undoes the commit by those names:
        // its own folder sync covers the journal's folder only.
        SyncFoldersOf(FChangesList);
        WriteCommitJournal(false);
    }
    for (const TChange& c : FChangesList) {
        if (c.Action != actCopy)
            continue;
        const QString target = TargetOf(c.Name);
        if (!platform::RenameNoReplace(c.Name, target)) {
            errors::ENError e(QStringLiteral("Не удалось скопировать файл: ") + target, -1);
            support::LogException(e);
            throw e;
        }
        AddSorted(FCommitedChanges, target, c.Action);
    }
    // The new contents and names reach the disk before the old copies go:
    // a crash right after the commit must not leave a target empty while
    // its moved-aside copy is already deleted. One flush covers the file
    // system; a failure (an I/O error now or earlier in the background)
    // fails the commit while it can still be undone.
    if (!FCommitedChanges.empty()) {
        if (!FFlush) {
            const QString& first = FCommitedChanges.front().Name;
            const qsizetype slash = std::max(first.lastIndexOf(u'\\'), first.lastIndexOf(u'/'));
            FFlush = std::make_unique<platform::TFileSystemFlush>(slash > 0 ? first.left(slash) : first);
        }
        if (!FFlush->Flush()) {
            const platform::TOsError error = platform::LastOsError();
            support::WriteBootLog(QStringLiteral("The commit did not reach the disk: ") + error.Text());
            throw errors::EOSError(error.Code, FJournalFolder);
        }
    }
    if (!journal) {
        for (const TChange& c : FChangesList)
            if (c.Action == actDelete)
                DeleteFileForced(c.Name);
        return;
    }
    WriteCommitJournal(true);
    // The space of the old copies is given back once the commit is through
    // (or left, when something below raises).
    struct TReleaseAtEnd {
        ~TReleaseAtEnd() { platform::StartReleasingSpace(); }
    } releaseAtEnd;
    // The commit stands from here on: a moved-aside file that cannot go
    // stays behind as a leftover, and no target goes back.
    for (const TChange& c : FChangesList) {
        if (c.Action != actDelete)
            continue;
        try {
            DeleteFileForced(c.Name, true);
        } catch (const std::exception& error) {
            support::WriteBootLog(QStringLiteral("Moved-aside file left behind: ") + c.Name + QStringLiteral(": ")
                                  + QString::fromUtf8(error.what()));
        }
    }
    // The deletions are on the disk before the journal goes: a moved-aside
    // copy must not outlive the journal that says to delete it.
    SyncFoldersOf(FChangesList);
    RemoveCommitJournal();
}

void TUpdaterTransaction::RollbackChanges()
{
    // "done" was on disk: the next start would finish this commit, so it
    // stands now too.
    if (FCommitted)
        return;
    for (const TChange& c : FCommitedChanges) {
        const QString& target = c.Name;
        const QString aside = target + kDelSuffix;
        if (Exists(aside)) {
            if (Exists(target))
                platform::RenameNoReplace(target, target + kNewSuffix);
            platform::RenameNoReplace(aside, target);
        } else if (!Contains(FChangesList, aside, actDelete)) {
            // A new file: undo its arrival.
            if (Exists(target))
                platform::RenameNoReplace(target, target + kNewSuffix);
        }
        // Otherwise the old content was already deleted by the commit: the
        // new content stays rather than leaving no file at all.
    }
    for (const TChange& c : FChangesList)
        if (c.Action == actDelete)
            platform::RenameNoReplace(c.Name, TargetOf(c.Name));
    if (FJournalWritten) {
        platform::FlushFileSystem(FJournalFolder);
        RemoveCommitJournal();
    }
}

} // namespace update
