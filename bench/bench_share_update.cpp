// Update from a share against rsync and cp on the same trees.
//
// Usage: bench_share_update SHARE WORK [--once | --prepare-changed |
//                                       --once-changed | --parts]
//   --once: one full run; --prepare-changed: the client made up to date,
//   then 5% of the share changed; --once-changed: one run after that (so a
//   profiler sees that run alone).
//   SHARE: a tree from make_client_tree.py (5% of its files are rewritten
//          by the third scenario, so make a fresh tree, or a fresh copy of
//          one, for every run); WORK: an empty scratch folder.
// Scenarios, each timing the engine (one UpdateFiles: list both folders,
// stage every copy as .~new, commit with its journal and its flush of the
// file system, so every file is on the disk when it returns) beside a
// reference:
//   full       - into an empty client folder; the reference is
//                `rsync -a --delete` followed by `sync`, timed together (the
//                same durability as the engine's commit), goal <= 1.0x;
//                `cp -a` (no sync, goal <= 1.5x) is printed beside it. Best of 3
//                rounds in which the tools take turns;
//   no change  - a second run over an up-to-date folder against
//                `rsync -a --delete` (neither writes anything), best of 5,
//                goal <= 1.0x;
//   5% changed - after 5% of the share's files got new content (and a new
//                time), against `rsync -a --delete` without a sync (its
//                writes may still sit in memory when it ends), best of 3
//                rounds in which the two take turns, goal <= 0.5x. The
//                engine's time ends when UpdateFiles returns: every name
//                final and on the disk. The space of the replaced files' old
//                copies is given back by a thread of its own after that (the
//                updater starts the client meanwhile); how long that goes on
//                is printed beside, and waited for before the next run.
// Writes are synced before every timed run. Prints the ratios and the peak
// resident memory of this process.
#include "BenchUtil.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/SpaceRelease.h"
#include "support/BootLog.h"
#include "update/FilesList.h"
#include "update/UpdateFromShare.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

using namespace update;

namespace {

const QString kDescription = QStringLiteral(
    R"(<RESOURCELIST><RESOURCE><RESOURCE NAME="ALL" REQUIRED="1"><ITEM><ITEM PATH="*\*\*"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>)");

void Sync() { bench::Run(QStringLiteral("sync"), {}); }

void Clear(const QString& dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
}

void EngineRun(const QString& share, const QString& client)
{
    TUpdateFromShare engine(share, false, kDescription, client);
    engine.UpdateFiles({QStringLiteral("ALL")});
}

void Rsync(const QString& share, const QString& client)
{
    bench::Run(QStringLiteral("rsync"),
               {QStringLiteral("-a"), QStringLiteral("--delete"), share + u'/', client + u'/'});
}

// rsync, then everything it wrote to the disk.
void RsyncSynced(const QString& share, const QString& client)
{
    Rsync(share, client);
    Sync();
}

// Rewrites every 20th file of the share with new bytes and a new time.
int ChangeFivePercent(const QString& share)
{
    QStringList files;
    std::function<void(const QString&)> walk = [&](const QString& d) {
        for (const auto& e : platform::ListDirectory(d)) {
            const QString p = d + u'/' + e.Name;
            if (e.IsDir)
                walk(p);
            else if (e.IsFile && e.Name != u"servintf.dll")
                files << p;
        }
    };
    walk(share);
    files.sort();
    std::mt19937 rng(5);
    int changed = 0;
    for (int i = 0; i < files.size(); i += 20) {
        QFile f(files[i]);
        f.open(QIODevice::ReadWrite);
        QByteArray head(4096, Qt::Uninitialized);
        for (auto& c : head)
            c = char(rng());
        f.write(head.left(int(std::min<qint64>(f.size(), 4096))));
        f.close();
        platform::SetLastWriteTime(files[i], 1800000000000 + i);
        ++changed;
    }
    return changed;
}

void Report(const char* what, double ours, double other, const char* otherName, double goal)
{
    std::printf("%-12s engine %.3f s   %s %.3f s   ratio %.2fx (goal <= %.1fx)\n", what, ours, otherName, other,
                ours / other, goal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SHARE WORK\n", argv[0]);
        return 1;
    }
    const QString share = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    setenv("XDG_DATA_HOME", qPrintable(work + "/appdata"), 1); // the boot log goes there
    const QString ours = work + "/client_engine";
    const QString rs = work + "/client_rsync";
    const QString cp = work + "/client_cp";

    if (argc > 3 && QByteArray(argv[3]) == "--once") { // one full run, for a profiler
        Clear(ours);
        std::printf("full engine run: %.3f s\n", bench::Seconds([&] { EngineRun(share, ours); }));
        return 0;
    }
    if (argc > 3 && QByteArray(argv[3]) == "--prepare-changed") {
        Clear(ours);
        EngineRun(share, ours);
        std::printf("(%d files changed)\n", ChangeFivePercent(share));
        Sync();
        return 0;
    }
    if (argc > 3 && QByteArray(argv[3]) == "--once-changed") {
        std::printf("engine run after 5%% changed: %.3f s\n", bench::Seconds([&] { EngineRun(share, ours); }));
        std::printf("old copies' space given back %.3f s later\n",
                    bench::Seconds([] { platform::WaitForReleasedSpace(); }));
        return 0;
    }
    if (argc > 3 && QByteArray(argv[3]) == "--parts") { // where the time of a full run goes
        TFilesList list;
        const double tList = bench::Seconds([&] { list.BuildFileList({QStringLiteral("*\\*\\*")}, share); });
        Clear(ours);
        Sync();
        const double tCopy = bench::Seconds([&] {
            for (int i = 0; i < list.Count(); ++i) {
                const QString target = QString(ours + u'/' + list.Strings(i)).replace(u'\\', u'/');
                platform::ForceDirectories(target.left(target.lastIndexOf(u'/')));
                platform::CopyFileKeepingTime(list.Data(i)->FullPath(), target);
            }
        });
        Clear(ours);
        Sync();
        const double tStaged = bench::Seconds([&] {
            for (int i = 0; i < list.Count(); ++i) {
                const QString target = QString(ours + u'/' + list.Strings(i)).replace(u'\\', u'/');
                platform::ForceDirectories(target.left(target.lastIndexOf(u'/')));
                platform::CopyFileKeepingTime(list.Data(i)->FullPath(), target + ".~new");
                support::WriteBootLog("Копируется файл: " + list.Strings(i));
            }
            for (int i = 0; i < list.Count(); ++i) {
                const QString target = QString(ours + u'/' + list.Strings(i)).replace(u'\\', u'/');
                platform::RenameNoReplace(target + ".~new", target);
            }
        });
        Clear(ours);
        Sync();
        const double tFull = bench::Seconds([&] { EngineRun(share, ours); });
        Clear(cp);
        Sync();
        const double tCp = bench::Seconds([&] { bench::Run("cp", {"-a", share + "/.", cp}); });
        std::printf("listing %.3f s, copy loop %.3f s, staged copy + log + renames %.3f s, engine run %.3f s, "
                    "cp -a %.3f s\n",
                    tList, tCopy, tStaged, tFull, tCp);
        return 0;
    }
    Rsync(share, work + "/warm"); // warm the share in the cache
    QDir(work + "/warm").removeRecursively();

    // The three tools take turns, so that background write-back of one run
    // burdens each of them alike.
    double fullOurs = 1e30, fullRsync = 1e30, fullCp = 1e30;
    for (int round = 0; round < 3; ++round) {
        fullOurs = std::min(fullOurs,
                            bench::Best(
                                1, [&] { EngineRun(share, ours); },
                                [&] {
                                    Clear(ours);
                                    Sync();
                                }));
        fullRsync = std::min(fullRsync,
                             bench::Best(
                                 1, [&] { RsyncSynced(share, rs); },
                                 [&] {
                                     Clear(rs);
                                     Sync();
                                 }));
        fullCp = std::min(fullCp,
                          bench::Best(
                              1,
                              [&] {
                                  bench::Run("cp", {"-a", share + "/.", cp});
                              },
                              [&] {
                                  Clear(cp);
                                  Sync();
                              }));
    }
    Report("full", fullOurs, fullRsync, "rsync+sync", 1.0);
    Report("full", fullOurs, fullCp, "cp -a", 1.5);
    const long rssFull = bench::PeakRssKiB();

    Sync();
    const double sameOurs = bench::Best(5, [&] { EngineRun(share, ours); });
    const double sameRsync = bench::Best(5, [&] { Rsync(share, rs); });
    Report("no change", sameOurs, sameRsync, "rsync", 1.0);

    const int changed = ChangeFivePercent(share);
    // Each repetition starts from the unchanged client: restore it from the
    // cp copy of the original share (untimed).
    // The disk is given a second after the sync to finish what the removal
    // of the previous client started (freeing and discarding its blocks).
    auto restore = [&](const QString& client) {
        Clear(client);
        bench::Run("cp", {"-a", cp + "/.", client});
        Sync();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    // Rounds in which the two take turns, as for the full copy.
    double partOurs = 1e30, partRsync = 1e30;
    for (int round = 0; round < 3; ++round) {
        const double o = bench::Best(
            1, [&] { EngineRun(share, ours); }, [&] { restore(ours); });
        const double release = bench::Seconds([] { platform::WaitForReleasedSpace(); });
        const double r = bench::Best(
            1, [&] { Rsync(share, rs); }, [&] { restore(rs); });
        std::printf("  5%% round %d: engine %.3f s (+ %.3f s giving back the old copies' space), rsync %.3f s\n",
                    round + 1, o, release, r);
        partOurs = std::min(partOurs, o);
        partRsync = std::min(partRsync, r);
    }
    std::printf("(%d files changed)\n", changed);
    Report("5% changed", partOurs, partRsync, "rsync", 0.5);

    std::printf("peak RSS: %ld KiB after the full copies, %ld KiB at the end (largest file 32 MiB)\n", rssFull,
                bench::PeakRssKiB());
    return 0;
}
