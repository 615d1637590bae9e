// File inventory with checksums against cksum over the same files.
//
// Usage: bench_inventory_crc TREE   (a tree from make_client_tree.py)
// Prints: the read-size sweep of FileCRC32, then BuildFileList + CRC32 of
// every entry against `cksum` of every file, warm cache, best of 5, and the
// ratio.
#include "BenchUtil.h"

#include "platform/Files.h"
#include "support/Crc32.h"
#include "update/FilesList.h"

#include <QDirIterator>

#include <zlib.h>

using namespace update;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE\n", argv[0]);
        return 1;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The same mask is passed to every BuildFileList here, so the sweep, the zlib pass, the timed
    // listing and cksum all cover one set of files.
    const QStringList masks{QStringLiteral("*\\*\\*")};

    QStringList files;
    int64_t bytes = 0;
    {
        // The list lives only in this block; only the paths, with backslashes turned to slashes,
        // and the summed size outlive it.
        TFilesList l;
        l.BuildFileList(masks, root);
        for (int i = 0; i < l.Count(); ++i) {
            files << l.Data(i)->FullPath().replace(u'\\', u'/');
            // The byte total feeds the MiB/s figures; for example, 2048 MiB checksummed in 0.5 s
            // prints 4096 MiB/s.
            bytes += l.Data(i)->Size();
        }
    }
    std::printf("tree: %lld files, %.1f MiB; folded CRC: %s\n", (long long)files.size(), bytes / 1048576.0,
                support::Crc32Accelerated() ? "yes" : "no");

    // Warm the cache.
    for (const QString& f : files)
        FileCRC32(f);

    std::printf("read size sweep (CRC of every file, best of 3):\n");
    for (size_t block : {size_t(16) << 10, size_t(64) << 10, size_t(128) << 10, size_t(256) << 10, size_t(512) << 10,
                         size_t(1) << 20, size_t(4) << 20}) {
        const double t = bench::Best(3, [&] {
            for (const QString& f : files) {
                // Each file's checksum starts from 0 and is then dropped, so only reading and
                // checksumming are timed.
                uint32_t crc = 0;
                platform::ReadFileBlocks(f, block, [&](const char* d, size_t n) { crc = support::Crc32(crc, d, n); });
            }
        });
        // block >> 10 gives KiB, so 1 << 20 prints 1024.
        std::printf("  %5zu KiB: %.3f s (%.0f MiB/s)\n", block >> 10, t, bytes / 1048576.0 / t);
    }
    // A single pass with zlib's crc32 at kCrcReadBlock sets a baseline for support::Crc32 at the
    // same read size.
    const double tz = bench::Best(1, [&] {
        for (const QString& f : files) {
            uLong crc = crc32(0, nullptr, 0);
            platform::ReadFileBlocks(f, kCrcReadBlock, [&](const char* d, size_t n) {
                crc = crc32(crc, reinterpret_cast<const Bytef*>(d), uInt(n));
            });
        }
    });
    std::printf("  zlib crc32 alone at %zu KiB: %.3f s\n", kCrcReadBlock >> 10, tz);

    // Every CRC is added to sink, and its low bit is printed, so the CRC32 results are used.
    uint64_t sink = 0;
    const double ours = bench::Best(5, [&] {
        TFilesList l;
        l.BuildFileList(masks, root);
        for (int i = 0; i < l.Count(); ++i)
            sink += l.Data(i)->CRC32();
    });
    // All paths go to one cksum run.
    const double cksum = bench::Best(5, [&] { bench::Run(QStringLiteral("cksum"), files); });
    std::printf("BuildFileList + CRC32: %.3f s   cksum: %.3f s   ratio %.2fx (goal <= 1.3x)  [%llu]\n", ours, cksum,
                ours / cksum, (unsigned long long)(sink & 1));
    std::printf("peak RSS: %ld KiB\n", bench::PeakRssKiB());
    return 0;
}
