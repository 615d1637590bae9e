/*
 * Writes, reads and replays the commit journal of the client folder. It holds a state (staging,
 * commit or done) and, for each relative file name, whether the file was moved aside and whether a
 * staged new copy was made. The text is a header, a state line, one line per entry, and an end
 * line giving the entry count and the CRC-32 of everything before it. WriteJournal replaces the
 * journal through a synced temporary file and a rename, so ParseJournal either reads a whole state
 * or rejects the text. RecoverInterruptedCommit reads the journal, puts files back or finishes the
 * commit, and removes the journal unless a problem remains that a later start may mend.
 */
#include "update/CommitJournal.h"

#include "platform/Files.h"
#include "platform/OsError.h"
#include "platform/PlatformErrors.h"
#include "support/Crc32.h"
#include "update/NormalizePath.h"
#include "update/UpdaterTransaction.h"

#include <QSet>

#include <algorithm>

namespace update {

namespace {

// ParseJournal requires this exact first line; any other text makes the journal unreadable.
const QByteArray kHeader = QByteArrayLiteral("ClientUpdater commit journal 1");
// 64 << 20 bytes (64 MiB); a larger journal is never read and is discarded as unreadable.
constexpr int64_t kMaxJournalBytes = 64 << 20;
// Limits folder depth in RestoreAsideFiles and also the number of whole-folder passes made for an
// entry-less staging journal.
constexpr int kMaxScanDepth = 32;
// Entry budget for one pass over the folder tree; each pass starts with a fresh budget.
constexpr int kMaxScanEntries = 200000;

// Normalized, with a trailing backslash, because every path here is built by plain concatenation.
QString WithBackslash(const QString& folder)
{
    const QString normal = NormalizePath(folder);
    return normal.endsWith(u'\\') ? normal : normal + u'\\';
}

QByteArray StateText(TJournalState state)
{
    switch (state) {
    case TJournalState::Staging:
        return QByteArrayLiteral("staging");
    case TJournalState::Commit:
        return QByteArrayLiteral("commit");
    case TJournalState::Done:
        return QByteArrayLiteral("done");
    }
    return {};
}

// Bytes below 0x20, DEL and '%' become %XX in upper-case hex, so each entry stays on one line: a
// line feed becomes "%0A" and '%' becomes "%25". Spaces and UTF-8 bytes of 0x80 and above stay
// raw.
QByteArray EscapeName(const QString& name)
{
    QByteArray out;
    for (const char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%')
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

std::optional<QString> UnescapeName(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two hex digits must follow: "a%4" (size 3, '%' at 1, 3 >= 3) is rejected, while "%41" (2
        // < 3) reads the byte 0x41.
        if (i + 2 >= text.size())
            return std::nullopt;
        bool ok = false;
        const int value = text.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += char(value);
        i += 2;
    }
    const QString name = QString::fromUtf8(out);
    // fromUtf8 replaces invalid sequences, so the round trip differs and the name is rejected
    // rather than altered.
    if (name.toUtf8() != out)
        return std::nullopt; // not UTF-8
    return name;
}

QByteArray CrcText(const QByteArray& data)
{
    const uint32_t crc = support::Crc32(0, data.constData(), size_t(data.size()));
    // Eight lower-case hex digits, zero padded; ParseJournal compares the text exactly.
    return QByteArray::number(crc, 16).rightJustified(8, '0');
}

bool Exists(const QString& path) { return platform::FileAttributesOf(path).has_value(); }

// A name from a journal is taken only when it stays in the client folder:
// relative, no drive, no "." or ".." part, no control character, and its
// folder, with every link resolved, inside the client folder.
bool NameInsideFolder(const QString& folder, const QString& name)
{
    // Only backslash-separated relative names pass. Any colon is refused, covering drive letters
    // as well as other colon forms.
    if (name.isEmpty() || name.startsWith(u'\\') || name.startsWith(u'/') || name.contains(u':') || name.contains(u'/'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    const QStringList parts = name.split(u'\\');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    // A single part sits directly in the folder; no link can lie between.
    if (parts.size() == 1)
        return true;
    const QString parent = folder + QStringList(parts.mid(0, parts.size() - 1)).join(u'\\');
    if (!Exists(parent))
        return true; // nothing there to touch
    // The folder is passed without its trailing backslash; links in the parent are resolved by
    // IsInsideFolder.
    return platform::IsInsideFolder(folder.left(folder.size() - 1), parent);
}

bool Rename(const QString& from, const QString& to, QStringList& problems)
{
    // Never overwrites an existing destination; on failure the OS error text becomes a problem.
    if (platform::RenameNoReplace(from, to))
        return true;
    const platform::TOsError error = platform::LastOsError();
    problems << QStringLiteral("Cannot rename ") + from + QStringLiteral(" to ") + to + QStringLiteral(": ")
            + error.Text();
    return false;
}

// Every moved-aside file below the folder whose target is missing goes back
// to its name; links to folders are not followed. For a journal of a build
// that did not name the files it moved aside.
int RestoreAsideFiles(const QString& folder, int depth, int& budget, QStringList& problems)
{
    int restored = 0;
    for (const platform::TDirEntry& e : platform::ListDirectory(folder)) {
        // The budget is shared with every nested call; once it runs out, each level stops listing.
        if (--budget < 0)
            break;
        const QString path = folder + e.Name;
        // Folder links are skipped entirely, so no scan leaves the tree through a link.
        if (e.IsDir && !e.IsLink) {
            if (depth < kMaxScanDepth)
                restored += RestoreAsideFiles(path + u'\\', depth + 1, budget, problems);
            continue;
        }
        // The name must be longer than the suffix; a file named just the suffix is left alone.
        if (e.Name.size() <= kDelSuffix.size() || !e.Name.endsWith(kDelSuffix, Qt::CaseInsensitive))
            continue;
        const QString target = path.left(path.size() - kDelSuffix.size());
        // An existing target wins, and its moved-aside copy stays.
        if (!Exists(target) && Rename(path, target, problems))
            ++restored;
    }
    return restored;
}

// How many staging suffixes a name ends with: "X.~del.~del" 2, "X" 0.
int StagingDepth(const QString& name)
{
    int depth = 0;
    QString rest = name;
    // One suffix comes off per loop; a name no longer than a suffix stops the count.
    while (rest.size() > kDelSuffix.size()
           && (rest.endsWith(kDelSuffix, Qt::CaseInsensitive) || rest.endsWith(kNewSuffix, Qt::CaseInsensitive))) {
        rest.chop(kDelSuffix.size());
        ++depth;
    }
    return depth;
}

// The entries in the order recovery handles them: a name ending in a
// staging suffix before its base name ("X.~del" before "X"), so that a
// leftover moved aside on top of a moved-aside file is back in its place
// before that file is.
std::vector<TJournalEntry> RecoveryOrder(std::vector<TJournalEntry> entries)
{
    // Deeper names first; stable_sort keeps journal order among names of equal depth.
    std::stable_sort(entries.begin(), entries.end(), [](const TJournalEntry& a, const TJournalEntry& b) {
        return StagingDepth(a.Name) > StagingDepth(b.Name);
    });
    return entries;
}

} // namespace

QString JournalPath(const QString& clientFolder)
{
    return WithBackslash(clientFolder) + QStringLiteral("commit") + kJournalSuffix;
}

QString JournalTempPath(const QString& clientFolder)
{
    return WithBackslash(clientFolder) + QStringLiteral("commit-new") + kJournalSuffix;
}

// The target relative to the folder: empty for the folder itself or for a path that does not start
// with it, compared case-sensitively after normalizing.
QString JournalName(const QString& clientFolder, const QString& target)
{
    const QString folder = WithBackslash(clientFolder);
    const QString normal = NormalizePath(target);
    if (normal.size() <= folder.size() || !normal.startsWith(folder))
        return {};
    return normal.mid(folder.size());
}

QByteArray FormatJournal(const TCommitJournal& journal)
{
    QByteArray text = kHeader + '\n';
    text += "state " + StateText(journal.State) + '\n';
    for (const TJournalEntry& e : journal.Entries) {
        // Flags: 'd' moved aside, 'n' staged, '-' neither; "d- X" is a file moved aside with no
        // staged copy.
        text += e.Aside ? 'd' : '-';
        text += e.Staged ? 'n' : '-';
        text += ' ' + EscapeName(e.Name) + '\n';
    }
    // The CRC covers the header, state and entry lines; the end line itself is outside it.
    const QByteArray crc = CrcText(text);
    text += "end " + QByteArray::number(qulonglong(journal.Entries.size())) + ' ' + crc + '\n';
    return text;
}

std::optional<TCommitJournal> ParseJournal(const QByteArray& text)
{
    if (!text.endsWith('\n'))
        return std::nullopt;
    // Finds the start of the last line by searching before the final LF. Text with only one LF
    // gives -1 + 1 = 0 and is rejected.
    const qsizetype endLine = text.lastIndexOf('\n', text.size() - 2) + 1;
    if (endLine <= 0)
        return std::nullopt;
    const QByteArray body = text.left(endLine);
    // The end line without its LF must split into exactly "end", a count and the CRC text.
    const QList<QByteArray> end = text.mid(endLine, text.size() - endLine - 1).split(' ');
    if (end.size() != 3 || end[0] != "end" || end[2] != CrcText(body))
        return std::nullopt;
    bool ok = false;
    const qulonglong count = end[1].toULongLong(&ok);
    if (!ok)
        return std::nullopt;

    QList<QByteArray> lines = body.split('\n');
    // split() yields an empty piece after the final LF of the body.
    lines.removeLast(); // after the last LF
    if (lines.size() < 2 || lines[0] != kHeader || !lines[1].startsWith("state "))
        return std::nullopt;
    TCommitJournal journal;
    const QByteArray state = lines[1].mid(6);
    if (state == "staging")
        journal.State = TJournalState::Staging;
    else if (state == "commit")
        journal.State = TJournalState::Commit;
    else if (state == "done")
        journal.State = TJournalState::Done;
    else
        return std::nullopt;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // Two flag characters, a space, then an escaped name of at least one byte.
        if (line.size() < 4 || line[2] != ' ' || (line[0] != 'd' && line[0] != '-')
            || (line[1] != 'n' && line[1] != '-'))
            return std::nullopt;
        const std::optional<QString> name = UnescapeName(line.mid(3));
        if (!name)
            return std::nullopt;
        journal.Entries.push_back(TJournalEntry{*name, line[0] == 'd', line[1] == 'n'});
    }
    // The count must equal the lines read.
    if (count != journal.Entries.size())
        return std::nullopt;
    return journal;
}

void WriteJournal(const QString& clientFolder, const TCommitJournal& journal)
{
    const QString temp = JournalTempPath(clientFolder);
    const QByteArray text = FormatJournal(journal);
    {
        platform::TNewFile out(temp);
        out.Write(text.constData(), size_t(text.size()));
        out.Sync();
        out.Close();
    }
    // Replacing in one rename means a reader finds either the previous state or this one, never a
    // mix.
    if (!platform::RenameReplacing(temp, JournalPath(clientFolder)))
        errors::EOSError::RaiseLastError(JournalPath(clientFolder));
    // Syncing the folder makes the rename itself durable before the caller renames any file on its
    // behalf.
    if (!platform::SyncFolder(WithBackslash(clientFolder)))
        errors::EOSError::RaiseLastError(clientFolder);
}

// Best effort, the temporary file first; the folder is synced only when something was removed.
void RemoveJournal(const QString& clientFolder) noexcept
{
    const QString temp = JournalTempPath(clientFolder);
    const QString path = JournalPath(clientFolder);
    bool removed = false;
    for (const QString& name : {temp, path})
        if (Exists(name))
            removed = platform::RemoveFile(name) || removed;
    if (removed)
        platform::SyncFolder(WithBackslash(clientFolder));
}

TRecoveryResult RecoverInterruptedCommit(const QString& clientFolder) noexcept
{
    TRecoveryResult result;
    try {
        const QString folder = WithBackslash(clientFolder);
        const QString path = JournalPath(folder);
        // Without a journal no commit was under way.
        if (!Exists(path)) {
            RemoveJournal(folder); // a temporary one written before a kill
            return result;
        }
        std::optional<TCommitJournal> journal;
        const int64_t size = platform::FileSize(path);
        // A failed size read (negative) or an oversized file leaves the journal empty and it is
        // discarded.
        if (size >= 0 && size <= kMaxJournalBytes) {
            QByteArray text;
            try {
                platform::ReadFileBlocks(path, 1 << 16,
                                         [&text](const char* data, size_t n) { text.append(data, qsizetype(n)); });
                journal = ParseJournal(text);
            } catch (const std::exception&) {
                journal.reset();
            }
        }
        if (!journal) {
            // Every state is written whole (temporary file, sync, rename), so
            // a journal that does not read back was never completed: nothing
            // was renamed on its behalf.
            result.Outcome = TRecoveryResult::recDiscarded;
            RemoveJournal(folder);
            return result;
        }

        QStringList& problems = result.Problems;
        // Problems that another start may mend (a rename or a deletion that
        // failed) keep the journal; a name outside the folder never changes.
        qsizetype unmendable = 0;
        const std::vector<TJournalEntry> entries = RecoveryOrder(journal->Entries);
        // With no entries named, every moved-aside file whose target is free goes back. Passes
        // repeat while something changes, so "X.~del.~del" becomes "X.~del" in one pass and X in
        // the next.
        if (journal->State == TJournalState::Staging && entries.empty()) {
            result.Outcome = TRecoveryResult::recUndone;
            for (int pass = 0; pass < kMaxScanDepth; ++pass) {
                int budget = kMaxScanEntries;
                const int restored = RestoreAsideFiles(folder, 0, budget, problems);
                result.Count += restored;
                if (restored == 0)
                    break;
            }
        } else if (journal->State == TJournalState::Staging) {
            // Only the files this run moved aside go back: a .~del that an
            // earlier run left behind is no file of this one. Repeated until
            // nothing changes, so that an order the entries do not give is
            // still followed.
            result.Outcome = TRecoveryResult::recUndone;
            std::vector<bool> done(entries.size(), false);
            for (bool changed = true; changed;) {
                changed = false;
                for (size_t i = 0; i < entries.size(); ++i) {
                    const TJournalEntry& e = entries[i];
                    if (done[i] || !e.Aside)
                        continue;
                    if (!NameInsideFolder(folder, e.Name)) {
                        problems << QStringLiteral("Commit journal names a file outside the client folder: ") + e.Name;
                        ++unmendable;
                        done[i] = true;
                        continue;
                    }
                    const TStagingNames n = StagingNamesOf(folder + e.Name);
                    // An entry goes back only when its aside copy exists and the target is free.
                    // If "X.~del" still occupies X's aside name, X waits for a later round of the
                    // outer loop.
                    if (Exists(n.Aside) && !Exists(n.Target) && platform::RenameNoReplace(n.Aside, n.Target)) {
                        ++result.Count;
                        done[i] = changed = true;
                    }
                }
            }
            // Entries still pending are tried once more through Rename, only to record why each
            // fails.
            for (size_t i = 0; i < entries.size(); ++i) {
                const TStagingNames n = StagingNamesOf(folder + entries[i].Name);
                if (!done[i] && entries[i].Aside && Exists(n.Aside) && !Exists(n.Target))
                    Rename(n.Aside, n.Target, problems);
            }
        } else {
            // Commit means the renames may be half done and are undone; Done means they are
            // completed.
            const bool finish = journal->State == TJournalState::Done;
            result.Outcome = finish ? TRecoveryResult::recFinished : TRecoveryResult::recUndone;
            for (const TJournalEntry& e : entries) {
                if (!NameInsideFolder(folder, e.Name)) {
                    problems << QStringLiteral("Commit journal names a file outside the client folder: ") + e.Name;
                    ++unmendable;
                    continue;
                }
                const TStagingNames n = StagingNamesOf(folder + e.Name);
                if (finish) {
                    // A staged copy goes in only over a free target; otherwise both stay and a
                    // problem is noted.
                    if (e.Staged && Exists(n.Staged)) {
                        if (!Exists(n.Target))
                            Rename(n.Staged, n.Target, problems);
                        else
                            problems << QStringLiteral("Staged file left beside its target: ") + n.Staged;
                    }
                    // The old copy goes only once the target is a file with
                    // its new content; without it the old copy is all there
                    // is.
                    if (e.Aside && Exists(n.Aside)) {
                        // FileExists requires the target to be a file, not only any entry. If the
                        // staged copy could not be moved in, the old copy stays aside. If the old
                        // copy is put back instead, that outcome is final and counts as
                        // unmendable.
                        if (e.Staged && !platform::FileExists(n.Target)) {
                            if (Exists(n.Staged) || !Rename(n.Aside, n.Target, problems))
                                problems << QStringLiteral("Moved-aside file kept, its target is missing: ") + n.Aside;
                            else {
                                problems << QStringLiteral("Old content put back, the new one is missing: ")
                                        + n.Target;
                                ++unmendable;
                            }
                        } else {
                            try {
                                TUpdaterTransaction::DeleteFileForced(n.Aside);
                            } catch (const std::exception&) {
                                problems << QStringLiteral("Cannot delete ") + n.Aside;
                            }
                        }
                    }
                } else {
                    // A target holds new content when pass 1 renamed it: for a
                    // replaced file its old copy is still aside; a new file
                    // had no target before the commit.
                    if (e.Staged && Exists(n.Target) && !Exists(n.Staged) && (!e.Aside || Exists(n.Aside)))
                        Rename(n.Target, n.Staged, problems);
                    // Runs after the new content went back to its staged name, so the target is
                    // free for the old copy.
                    if (e.Aside && Exists(n.Aside) && !Exists(n.Target))
                        Rename(n.Aside, n.Target, problems);
                }
                // Counts every entry inside the folder, whether or not anything was renamed for
                // it.
                ++result.Count;
            }
        }
        if (!platform::FlushFileSystem(folder))
            problems << QStringLiteral("Cannot flush ") + folder + QStringLiteral(": ")
                    + platform::LastOsError().Text();
        // Example: three problems, one of them unmendable, keep the journal; problems that are all
        // unmendable let it be removed.
        if (problems.size() > unmendable) {
            // The next start tries again.
            result.Kept = true;
            return result;
        }
        RemoveJournal(folder);
    } catch (const std::exception& error) {
        result.Problems << QStringLiteral("Recovery of an interrupted update failed: ")
                + QString::fromUtf8(error.what());
    } catch (...) {
        result.Problems << QStringLiteral("Recovery of an interrupted update failed");
    }
    return result;
}

// One outcome line (none for recNone), then each problem, then a note when the journal was kept.
QStringList RecoveryLogLines(const TRecoveryResult& result)
{
    QStringList lines;
    switch (result.Outcome) {
    case TRecoveryResult::recNone:
        break;
    case TRecoveryResult::recFinished:
        lines << QStringLiteral("Interrupted update finished: %1 files").arg(result.Count);
        break;
    case TRecoveryResult::recUndone:
        lines << QStringLiteral("Interrupted update undone: %1 files").arg(result.Count);
        break;
    case TRecoveryResult::recDiscarded:
        lines << QStringLiteral("Unreadable commit journal removed");
        break;
    }
    lines += result.Problems;
    if (result.Kept)
        lines << QStringLiteral("Commit journal kept: the next start tries again");
    return lines;
}

} // namespace update
