// HasUpdates of the server engine (the client's update check at each start)
// on an unchanged client folder, with the reference server (apps/appserver)
// on 127.0.0.1: with the page cache dropped, with and without the checksum
// cache side by side; and warm, with the cache, against the in-process
// inventory with CRC32 that the check would make without it.
//
// Usage: bench_crc_cache TREE WORK
//   TREE: a tree from make_client_tree.py; the server publishes it as it
//         is, and it is copied to WORK/client, so nothing is to update.
//   WORK: an empty scratch folder (the data and cache folders of the run
//         are in it).
// Before every run the client folder's files (and the cache file) are
// written to disk and dropped from the page cache, file by file
// (posix_fadvise POSIX_FADV_DONTNEED, which needs no privilege and leaves
// the other users of the machine alone), so each run reads from the disk
// what it reads at all.
//   without - the cache file removed before each run: every client file is
//             read for its CRC32, as at the first start;
//   with    - the cache of the run before: sizes and times only.
// Best of 3 each, runs alternating; prints both and their ratio
// (goal: with <= 0.1x without).
// Warm (nothing dropped), best of 5 each, alternating:
//   inventory - listing the folder and the CRC32 of every file in process
//               (TFilesList + CRC32, as bench_inventory_crc does);
//   check     - HasUpdates with the cache of the run before, the whole
//               exchange with the server included (goal <= 0.5x inventory).
#include "BenchServer.h"
#include "BenchUtil.h"

#include "server/NServer.h"
#include "support/IniFile.h"
#include "update/CrcCache.h"
#include "update/FilesList.h"
#include "update/UpdateFromServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace update;

namespace {

void DropFromPageCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TREE WORK\n", argv[0]);
        return 1;
    }
    QCoreApplication app(argc, argv); // the task layer hands results to the main thread
    const QString tree = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString work = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    setenv("XDG_DATA_HOME", qPrintable(work + "/appdata"), 1); // the boot log goes there
    setenv("XDG_CACHE_HOME", qPrintable(work + "/cache"), 1);  // and the checksum cache there
    const QString client = work + "/client";
    QDir(client).removeRecursively();
    QDir().mkpath(client);
    bench::Run("cp", {"-a", tree + "/.", client});
    QProcess server;
    const int port = bench::StartAppServer(server, work, tree);
    if (port <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 2;
    }
    bench::TBenchSession session(QStringLiteral("http://127.0.0.1:%1/").arg(port));

    QStringList files;
    int64_t bytes = 0;
    {
        TFilesList list;
        list.BuildFileList({QStringLiteral("*\\*\\*")}, client);
        for (int i = 0; i < list.Count(); ++i) {
            files << list.Data(i)->FullPath().replace(u'\\', u'/');
            bytes += list.Data(i)->Size();
        }
    }
    const QString cacheFile = QDir::fromNativeSeparators(TCrcCache::FileFor(client)).replace(u'\\', u'/');
    std::printf("client folder: %lld files, %.1f MiB\n", (long long)files.size(), bytes / 1048576.0);
    // A file written less than two seconds before it is read is never
    // remembered: let the copy settle.
    QThread::sleep(3);

    bool updates = false;
    auto hasUpdates = [&] { updates = TUpdateFromServer(bench::kAllFilesDescription, client).HasUpdates() || updates; };
    auto dropAll = [&] {
        for (const QString& f : files)
            DropFromPageCache(f);
        DropFromPageCache(cacheFile);
    };
    hasUpdates(); // the server lists its release once; the cache is filled
    double without = 1e30, with = 1e30;
    for (int round = 0; round < 3; ++round) {
        QFile::remove(cacheFile);
        dropAll();
        without = std::min(without, bench::Seconds(hasUpdates));
        dropAll();
        with = std::min(with, bench::Seconds(hasUpdates));
    }
    std::printf("HasUpdates, page cache dropped: without the cache %.3f s   with it %.3f s   ratio %.3fx "
                "(goal <= 0.1x)%s\n",
                without, with, with / without, updates ? "   (the server saw updates!)" : "");

    // Warm: the page cache holds the folder; the cache file is the last run's.
    uint64_t sink = 0;
    auto inventory = [&] {
        TFilesList list;
        list.BuildFileList({QStringLiteral("*\\*\\*")}, client);
        for (int i = 0; i < list.Count(); ++i)
            sink += list.Data(i)->CRC32();
    };
    inventory();
    hasUpdates();
    double inventoryBest = 1e30, checkBest = 1e30;
    for (int round = 0; round < 5; ++round) {
        inventoryBest = std::min(inventoryBest, bench::Seconds(inventory));
        checkBest = std::min(checkBest, bench::Seconds(hasUpdates));
    }
    std::printf("warm: HasUpdates with the cache %.3f s   inventory with CRC32 %.3f s   ratio %.2fx (goal <= 0.5x)%s  "
                "[%llu]\n",
                checkBest, inventoryBest, checkBest / inventoryBest, updates ? "   (the server saw updates!)" : "",
                (unsigned long long)(sink & 1));
    std::printf("peak resident memory: %.1f MiB\n", double(bench::PeakRssKiB()) / 1024);
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(-1);
    }
    return 0;
}
