/*
 * Takes a recorded list of file-system operations and the state before them, and lists the
 * distinct states a power cut could leave. ParseFileOpRecord turns record lines into TFileOps with
 * paths relative to a root. ExploreCrashStates has Replay assign inodes and split the list into
 * name operations, per-file data operations, and sync indices. At each crash point it divides the
 * name operations into durable and volatile with NameOpDurable, and tries each dependency-closed
 * subset from AdmissibleSubsets. For each subset it rebuilds the names and computes file contents
 * with FileAt under each data choice. States are deduplicated by the SHA-256 Key.
 * MaterialiseCrashState writes one state into a folder.
 */
#include "testkit/CrashStates.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace testkit {

namespace {

// A name without a slash lies in the root, shown as the empty string; "a/b/c" gives "a/b".
QString Parent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// A name operation as the full run did it, on the file (inode) it moved.
struct TNameOp {
    enum TKind { Link, Move, Remove, MakeFolder };
    int Index = 0; // in the record
    TKind Kind = Link;
    // A Move uses both From and To. The other kinds leave From empty.
    QString From, To; // Link, Remove, MakeFolder: To
    // MakeFolder keeps -1, because it names no file.
    int Inode = -1;
    QStringList Folders; // the folders whose entries it changes
};

// A data operation on a file.
struct TDataOp {
    int Index = 0;
    const TFileOp* Op = nullptr;
};

struct TInode {
    TCrashFile Base; // what it held before the run (empty for a new file)
    // Replay appends these in operation order, so they are ascending by Index, which FileAt relies
    // on to stop at the crash point.
    std::vector<TDataOp> Ops;
    std::vector<int> Syncs; // indices of its fsyncs
};

// The run replayed in full: what each operation did, the ones that could not
// apply (a rename of a missing name, a no-replace rename onto an existing
// one) dropped.
struct TReplay {
    std::vector<TInode> Inodes;
    // Maps each name to its position in Inodes.
    std::map<QString, int> Names; // before the run
    std::set<QString> Folders; // before the run
    std::vector<TNameOp> NameOps;
    std::vector<std::pair<int, QString>> FolderSyncs; // index, folder
    std::vector<int> FsSyncs;
    std::vector<int> Points; // crash points: before each folder or file-system flush, and the end
};

// Example: with "a" existing before the run, and the operations "create b", "write b", "rename b
// a", "a" becomes inode 0 and "b" inode 1. The write goes to inode 1, and the rename becomes a
// Move of inode 1 touching folder "".
TReplay Replay(const TCrashState& before, const std::vector<TFileOp>& ops)
{
    TReplay r;
    for (const auto& [name, file] : before.Files) {
        r.Names[name] = int(r.Inodes.size());
        r.Inodes.push_back(TInode{file, {}, {}});
    }
    r.Folders = before.Folders;
    // Working copies, so r.Names and r.Folders keep the state before the run.
    std::map<QString, int> names = r.Names;
    std::set<QString> folders = r.Folders;
    for (int i = 0; i < int(ops.size()); ++i) {
        const TFileOp& op = ops[size_t(i)];
        // Looked up in the current names, so a write after a rename reaches the moved inode.
        const auto at = names.find(op.Path);
        switch (op.Kind) {
        case TFileOp::Create: {
            const int inode = int(r.Inodes.size());
            r.Inodes.push_back(TInode{});
            names[op.Path] = inode;
            r.NameOps.push_back(TNameOp{i, TNameOp::Link, {}, op.Path, inode, {Parent(op.Path)}});
            break;
        }
        case TFileOp::Write:
        case TFileOp::Truncate:
        case TFileOp::Mode:
        case TFileOp::Time:
            if (at != names.end())
                r.Inodes[size_t(at->second)].Ops.push_back(TDataOp{i, &op});
            break;
        case TFileOp::Fsync:
            if (at != names.end())
                r.Inodes[size_t(at->second)].Syncs.push_back(i);
            break;
        case TFileOp::Rename:
        case TFileOp::RenameNoReplace: {
            // Dropped when the source name is missing, when the target is an existing folder, or
            // when a no-replace target already exists.
            if (at == names.end() || folders.count(op.To)
                || (op.Kind == TFileOp::RenameNoReplace && names.count(op.To)))
                break;
            const int inode = at->second;
            names.erase(at);
            names[op.To] = inode;
            QStringList touched{Parent(op.Path)};
            // A move within one folder touches that folder once; a move between two folders
            // touches both.
            if (Parent(op.To) != touched[0])
                touched << Parent(op.To);
            r.NameOps.push_back(TNameOp{i, TNameOp::Move, op.Path, op.To, inode, touched});
            break;
        }
        case TFileOp::Unlink:
            if (at == names.end())
                break;
            // The inode is recorded so that rebuilding erases the name only while it still points
            // to that file.
            r.NameOps.push_back(TNameOp{i, TNameOp::Remove, {}, op.Path, at->second, {Parent(op.Path)}});
            names.erase(at);
            break;
        case TFileOp::Mkdir:
            // Making an existing folder, or the root itself (an empty path), is dropped.
            if (folders.count(op.Path) || op.Path.isEmpty())
                break;
            folders.insert(op.Path);
            r.NameOps.push_back(TNameOp{i, TNameOp::MakeFolder, {}, op.Path, -1, {Parent(op.Path)}});
            break;
        case TFileOp::SyncDir:
            r.FolderSyncs.emplace_back(i, op.Path);
            // Each folder flush and each file-system flush is a crash point, taken just before the
            // flush.
            r.Points.push_back(i);
            break;
        case TFileOp::SyncFs:
            r.FsSyncs.push_back(i);
            r.Points.push_back(i);
            break;
        }
    }
    // The last point comes after every operation.
    r.Points.push_back(int(ops.size()));
    return r;
}

// The last index below `k` in an ascending list, or -1.
int LastBelow(const std::vector<int>& indices, int k)
{
    // For indices {2, 5, 9}: k=9 gives 5, and k=2 gives -1.
    const auto it = std::lower_bound(indices.begin(), indices.end(), k);
    return it == indices.begin() ? -1 : *std::prev(it);
}

// Is a name operation durable at crash point k?
bool NameOpDurable(const TReplay& r, const TNameOp& op, int k)
{
    // Any file-system flush after the operation and before k makes it durable. Otherwise each
    // folder it touched needs its own folder flush in that range, so a move between two folders
    // needs both folders flushed.
    if (op.Index < LastBelow(r.FsSyncs, k))
        return true;
    for (const QString& folder : op.Folders) {
        bool synced = false;
        for (const auto& [index, path] : r.FolderSyncs)
            if (index > op.Index && index < k && path == folder) {
                synced = true;
                break;
            }
        if (!synced)
            return false;
    }
    return true;
}

// The later operation depends on the earlier one if they share a From or To name, if the later one
// names a path inside a folder the earlier one made ("d/f" after mkdir "d"), or if both act on the
// same inode.
bool Depends(const TNameOp& later, const TNameOp& earlier)
{
    const QStringList a{later.From, later.To};
    const QStringList b{earlier.From, earlier.To};
    for (const QString& x : a) {
        if (x.isEmpty())
            continue;
        for (const QString& y : b) {
            if (y.isEmpty())
                continue;
            if (x == y || (earlier.Kind == TNameOp::MakeFolder && x.startsWith(y + u'/')))
                return true;
        }
    }
    return later.Inode >= 0 && later.Inode == earlier.Inode;
}

enum class TDataChoice { Lost, Kept, CutShort, AttributesOnly };

const char* ChoiceText(TDataChoice c)
{
    switch (c) {
    case TDataChoice::Lost:
        return "lost";
    case TDataChoice::Kept:
        return "kept";
    case TDataChoice::CutShort:
        return "cut short";
    case TDataChoice::AttributesOnly:
        return "lost but for mode and time";
    }
    return "";
}

// A Write at offset Number grows the content with zero bytes when the offset is past the end: "ab"
// written with "xy" at 4 gives "ab\0\0xy". Truncate zero-fills when growing. Time sets the time.
// Mode and other kinds change nothing here.
void Apply(TCrashFile& file, const TFileOp& op)
{
    switch (op.Kind) {
    case TFileOp::Write: {
        const qsizetype end = qsizetype(op.Number) + op.Bytes.size();
        if (file.Content.size() < end)
            file.Content.resize(end, '\0');
        file.Content.replace(qsizetype(op.Number), op.Bytes.size(), op.Bytes);
        break;
    }
    case TFileOp::Truncate:
        file.Content.resize(qsizetype(op.Number), '\0');
        break;
    case TFileOp::Time:
        file.TimeUtcMs = op.Number;
        break;
    default:
        break;
    }
}

// A file's content at crash point k under a choice.
TCrashFile FileAt(const TReplay& r, int inode, int k, TDataChoice choice)
{
    const TInode& node = r.Inodes[size_t(inode)];
    // Every data operation before the latest file-system flush, or before this file's own fsync
    // below k, is always applied.
    const int durable = std::max(LastBelow(r.FsSyncs, k), LastBelow(node.Syncs, k));
    TCrashFile file = node.Base;
    int64_t volatileBytes = 0;
    for (const TDataOp& d : node.Ops)
        if (d.Index > durable && d.Index < k && d.Op->Kind == TFileOp::Write)
            volatileBytes += d.Op->Bytes.size();
    // Half the unflushed written bytes survive a cut. With volatile writes of 4 and 6 bytes, the
    // budget is 5: the first write applies whole, leaving 1, and the second is cut to 1 byte,
    // after which nothing more applies.
    int64_t budget = volatileBytes / 2;
    for (const TDataOp& d : node.Ops) {
        if (d.Index >= k)
            break;
        if (d.Index < durable) {
            Apply(file, *d.Op);
            continue;
        }
        // Lost drops the first volatile operation and every later one.
        if (choice == TDataChoice::Lost)
            break;
        // Only time and mode changes survive; content changes are skipped.
        if (choice == TDataChoice::AttributesOnly) {
            if (d.Op->Kind == TFileOp::Time || d.Op->Kind == TFileOp::Mode)
                Apply(file, *d.Op);
            continue;
        }
        if (choice == TDataChoice::CutShort && d.Op->Kind == TFileOp::Write) {
            if (budget < d.Op->Bytes.size()) {
                TFileOp cut = *d.Op;
                cut.Bytes.truncate(qsizetype(budget));
                Apply(file, cut);
                break;
            }
            budget -= d.Op->Bytes.size();
        }
        Apply(file, *d.Op);
    }
    return file;
}

// The subsets of the volatile name operations (positions in `vol`) that
// hold every operation a kept one depends on.
std::vector<std::vector<bool>> AdmissibleSubsets(const std::vector<const TNameOp*>& vol)
{
    const size_t n = vol.size();
    // Each operation lists only earlier positions it depends on, so dependencies point backward.
    std::vector<std::vector<size_t>> deps(n);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < j; ++i)
            if (Depends(*vol[j], *vol[i]))
                deps[j].push_back(i);
    auto closed = [&](const std::vector<bool>& s) {
        for (size_t j = 0; j < n; ++j)
            if (s[j])
                for (size_t i : deps[j])
                    if (!s[i])
                        return false;
        return true;
    };
    auto close = [&](std::vector<bool> s) {
        for (size_t j = n; j-- > 0;)
            if (s[j])
                for (size_t i : deps[j])
                    s[i] = true;
        // Needs point to earlier operations only: going from the end, an
        // operation is marked before its own needs are looked at.
        return s;
    };
    std::vector<std::vector<bool>> subsets;
    // With up to 6 volatile operations, all 2^n subsets (at most 64) are checked for closure.
    if (n <= 6) {
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<bool> s(n);
            for (size_t i = 0; i < n; ++i)
                s[i] = (mask >> i) & 1u;
            if (closed(s))
                subsets.push_back(std::move(s));
        }
        return subsets;
    }
    // With more, it takes each prefix, and each prefix plus one later operation closed over its
    // dependencies. For n=8 that is 9 prefixes plus 28 extended sets, 37 in all, some of them
    // possibly equal.
    for (size_t p = 0; p <= n; ++p) {
        std::vector<bool> prefix(n, false);
        for (size_t i = 0; i < p; ++i)
            prefix[i] = true;
        subsets.push_back(prefix);
        for (size_t j = p + 1; j < n; ++j) {
            std::vector<bool> s = prefix;
            s[j] = true;
            subsets.push_back(close(std::move(s)));
        }
    }
    return subsets;
}

} // namespace

// For example, "write a/f 0+12" for 12 bytes at offset 0; an empty path is shown as ".".
QString TFileOp::Text() const
{
    static const char* const kinds[] = {"create", "write",  "truncate", "mode",  "time",    "fsync",
                                        "rename", "rename-noreplace", "unlink", "mkdir", "syncdir", "syncfs"};
    QString text = QString::fromLatin1(kinds[Kind]) + u' ' + (Path.isEmpty() ? QStringLiteral(".") : Path);
    if (Kind == Rename || Kind == RenameNoReplace)
        text += u' ' + To;
    if (Kind == Write)
        text += QStringLiteral(" %1+%2").arg(Number).arg(Bytes.size());
    if (Kind == Truncate)
        text += QStringLiteral(" %1").arg(Number);
    return text;
}

// Each line is "kind path [fields]" with percent-encoded absolute paths, which are made relative
// to the cleaned root. An unknown kind or a wrong field count fails the whole record. Operations
// wholly outside the root are skipped. A Write carries an offset and base64 bytes, and a Mode
// value is read as octal.
std::optional<std::vector<TFileOp>> ParseFileOpRecord(const QByteArray& record, const QString& root)
{
    static const std::map<QByteArray, TFileOp::TKind> kinds{
        {"create", TFileOp::Create}, {"write", TFileOp::Write},    {"truncate", TFileOp::Truncate},
        {"mode", TFileOp::Mode},     {"time", TFileOp::Time},      {"fsync", TFileOp::Fsync},
        {"rename", TFileOp::Rename}, {"rename-noreplace", TFileOp::RenameNoReplace},
        {"unlink", TFileOp::Unlink}, {"mkdir", TFileOp::Mkdir},    {"syncdir", TFileOp::SyncDir},
        {"syncfs", TFileOp::SyncFs}};
    const QByteArray rootNative = QFile::encodeName(QDir::cleanPath(root));
    // The name below the root, or nullopt for a path outside it.
    auto relative = [&](const QByteArray& field) -> std::optional<QString> {
        const QByteArray path = QByteArray::fromPercentEncoding(field);
        // The root itself becomes the empty name, as for a folder flush of the root.
        if (path == rootNative)
            return QString();
        if (!path.startsWith(rootNative + '/'))
            return std::nullopt;
        return QFile::decodeName(path.mid(rootNative.size() + 1));
    };
    std::vector<TFileOp> ops;
    for (const QByteArray& line : record.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(' ');
        const auto kind = kinds.find(f[0]);
        if (kind == kinds.end() || f.size() < 2)
            return std::nullopt;
        TFileOp op;
        op.Kind = kind->second;
        const std::optional<QString> path = relative(f[1]);
        // A file-system flush keeps no path, so it is added even when the path lies outside the
        // root.
        if (op.Kind == TFileOp::SyncFs) {
            ops.push_back(op);
            continue;
        }
        switch (op.Kind) {
        case TFileOp::Rename:
        case TFileOp::RenameNoReplace: {
            if (f.size() != 3)
                return std::nullopt;
            const std::optional<QString> to = relative(f[2]);
            // A rename wholly outside the root is skipped, like any other operation there.
            if (!path && !to)
                continue;
            if (!path || !to)
                return std::nullopt; // across the root's border: not made by the updater
            op.Path = *path;
            op.To = *to;
            break;
        }
        case TFileOp::Write:
            if (f.size() != 4)
                return std::nullopt;
            op.Number = f[2].toLongLong();
            op.Bytes = QByteArray::fromBase64(f[3]);
            break;
        case TFileOp::Truncate:
        case TFileOp::Time:
            if (f.size() != 3)
                return std::nullopt;
            op.Number = f[2].toLongLong();
            break;
        case TFileOp::Mode:
            if (f.size() != 3)
                return std::nullopt;
            op.Number = f[2].toLongLong(nullptr, 8);
            break;
        default:
            if (f.size() != 2)
                return std::nullopt;
            break;
        }
        if (op.Kind != TFileOp::Rename && op.Kind != TFileOp::RenameNoReplace) {
            if (!path)
                continue;
            op.Path = *path;
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

// Folders and files are read from sorted containers, so equal states give equal keys. The content
// size precedes the content to keep file boundaries apart. "-" marks a missing time, distinct from
// a time of 0.
QByteArray TCrashState::Key() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& folder : Folders)
        hash.addData(QByteArray("D ") + folder.toUtf8() + '\n');
    for (const auto& [name, file] : Files) {
        hash.addData(QByteArray("F ") + name.toUtf8() + ' ' + QByteArray::number(file.Content.size()) + ' '
                     + (file.TimeUtcMs ? QByteArray::number(qlonglong(*file.TimeUtcMs)) : QByteArray("-")) + '\n');
        hash.addData(file.Content);
    }
    return hash.result();
}

TCrashStates ExploreCrashStates(const TCrashState& before, const std::vector<TFileOp>& ops, int maxExplored)
{
    TCrashStates result;
    const TReplay r = Replay(before, ops);
    std::set<QByteArray> seen;
    std::set<int> points(r.Points.begin(), r.Points.end());
    for (const int k : points) {
        std::vector<const TNameOp*> durable, vol;
        // NameOps are in index order, so the scan stops at the first operation at or after k.
        for (const TNameOp& op : r.NameOps) {
            if (op.Index >= k)
                break;
            (NameOpDurable(r, op, k) ? durable : vol).push_back(&op);
        }
        const QString at = k < int(ops.size()) ? QStringLiteral("before #%1 %2").arg(k).arg(ops[size_t(k)].Text())
                                               : QStringLiteral("after the last operation");
        for (const std::vector<bool>& subset : AdmissibleSubsets(vol)) {
            // The names and folders this subset leaves.
            std::vector<const TNameOp*> applied = durable;
            QStringList lost;
            for (size_t i = 0; i < vol.size(); ++i) {
                if (subset[i])
                    applied.push_back(vol[i]);
                else
                    lost << QStringLiteral("#%1 %2").arg(vol[i]->Index).arg(ops[size_t(vol[i]->Index)].Text());
            }
            // Sorted by index, so kept operations are rebuilt in their original order.
            std::sort(applied.begin(), applied.end(),
                      [](const TNameOp* a, const TNameOp* b) { return a->Index < b->Index; });
            std::map<QString, int> names = r.Names;
            std::set<QString> folders = r.Folders;
            for (const TNameOp* op : applied) {
                switch (op->Kind) {
                case TNameOp::Link:
                    names[op->To] = op->Inode;
                    break;
                case TNameOp::Move:
                    // The old name is erased only while it still names this inode.
                    if (const auto it = names.find(op->From); it != names.end() && it->second == op->Inode)
                        names.erase(it);
                    names[op->To] = op->Inode;
                    break;
                case TNameOp::Remove:
                    if (const auto it = names.find(op->To); it != names.end() && it->second == op->Inode)
                        names.erase(it);
                    break;
                case TNameOp::MakeFolder:
                    folders.insert(op->To);
                    break;
                }
            }
            // The data choice, the same for every file: lost or kept with
            // every subset, cut short or reduced to its attributes only
            // with a prefix (a cut at one moment).
            const bool prefix = std::is_sorted(subset.begin(), subset.end(), std::greater<bool>());
            std::vector<TDataChoice> choices{TDataChoice::Lost, TDataChoice::Kept};
            if (prefix)
                choices.insert(choices.end(), {TDataChoice::CutShort, TDataChoice::AttributesOnly});
            for (const TDataChoice choice : choices) {
                // The cap is checked before each candidate, and duplicates count toward Explored.
                if (result.Explored >= maxExplored) {
                    result.Capped = true;
                    return result;
                }
                ++result.Explored;
                TCrashState state;
                state.Folders = folders;
                for (const auto& [name, inode] : names) {
                    // Files whose parent folder is absent, because its mkdir was lost, are left
                    // out.
                    if (!Parent(name).isEmpty() && !folders.count(Parent(name)))
                        continue;
                    state.Files[name] = FileAt(r, inode, k, choice);
                }
                // A state equal to an earlier one is skipped, so only its first description is
                // kept.
                if (!seen.insert(state.Key()).second)
                    continue;
                QString how = QStringLiteral("power cut %1; unsynced name operations lost: %2; unsynced data ")
                                  .arg(at, lost.isEmpty() ? QStringLiteral("none") : lost.join(QStringLiteral(", ")));
                how += QString::fromLatin1(ChoiceText(choice));
                result.Distinct.push_back(std::move(state));
                result.How.push_back(how);
            }
        }
    }
    return result;
}

// Folders are made first so that files inside them can be created. Each file is truncated,
// written, and given its time. The first failure returns false, leaving whatever was already
// written.
bool MaterialiseCrashState(const TCrashState& state, const QString& folder)
{
    for (const QString& sub : state.Folders)
        if (!QDir().mkpath(folder + u'/' + sub))
            return false;
    for (const auto& [name, file] : state.Files) {
        QFile out(folder + u'/' + name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.Content) != file.Content.size())
            return false;
        if (file.TimeUtcMs
            && !out.setFileTime(QDateTime::fromMSecsSinceEpoch(*file.TimeUtcMs, Qt::UTC),
                                QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

} // namespace testkit
