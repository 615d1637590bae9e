// A process that uses the checksum cache of one client folder while others
// do, for the tests of writers at the same time.
//
// Usage: crc_cache_writer FOLDER ROUNDS OWN [OTHER...]
// Every round it rewrites the file OWN (new bytes, the same size, its
// last-write time a minute back), then runs a cache of FOLDER over OWN and
// every OTHER and saves it. Its clock runs a minute ahead of the system's,
// so that the files are old enough to be remembered and every round has
// something new to save. Exit code 0; 1 when the CRC32 the cache gives for
// OWN is not its content's or OWN cannot be written.
#include "platform/Files.h"
#include "support/DateTime.h"
#include "update/CrcCache.h"
#include "update/FileCrc.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

class TAheadClock final : public support::IClock {
public:
    support::DateTime Now() const override { return support::SystemClock().Now().AddMSecs(60000); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: crc_cache_writer FOLDER ROUNDS OWN [OTHER...]\n");
        return 2;
    }
    TAheadClock clock;
    const platform::TScopedHook<support::IClock> installed(support::ClockHook(), &clock);
    const QString folder = args[1];
    const int rounds = args[2].toInt();
    const QStringList files = args.mid(3);
    const QString own = files.first();
    for (int round = 0; round < rounds; ++round) {
        const platform::LocalMs time = *platform::GetLastWriteTime(own);
        QFile file(platform::QtPath(own));
        if (!file.open(QIODevice::ReadWrite))
            return 1;
        file.write(QByteArray::number(round % 10));
        file.close();
        platform::SetLastWriteTime(own, time - 60000);
        update::TCrcCache cache(folder);
        // The others' files may change under the reading: only its own
        // is checked.
        for (const QString& f : files) {
            const uint32_t crc = cache.Crc(f);
            if (f == own && crc != update::FileCRC32(own))
                return 1;
        }
        cache.Save();
    }
    return 0;
}
