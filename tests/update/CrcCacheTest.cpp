// The checksum cache of the client folder on real files, with its file in a
// temporary cache folder: what it remembers across runs, what it never
// trusts, the cache files it refuses, two writers, and both engines'
// inventories going through it.
#include "update/CrcCache.h"

#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/PrivateFile.h"
#include "support/DateTime.h"
#include "update/FileCrc.h"
#include "update/FileInfo.h"
#include "update/UpdateFromServer.h"
#include "update/UpdateFromShare.h"
#include "testkit/FileClockTick.h"
#include "testkit/FileModes.h"
#include "testkit/DataHome.h"
#include "testkit/FixedClock.h"
#include "testkit/RecordingProgressWindow.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace update;

namespace {

const char* kDescription = R"(<RESOURCELIST CAPTION="x"><RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="*.dll"/><ITEM PATH="servintf.dll"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)";

class CrcCacheTest : public ::testing::Test {
protected:
    // A client file, named as the inventory names it, written a minute ago
    // to the whole millisecond: a time set again later is the same to the
    // nanosecond.
    QString Write(const QString& name, const QByteArray& content) const
    {
        const QString path = platform::EnginePath(client.Write(name, content));
        WholeMs(path, -60000);
        return path;
    }
    static void WholeMs(const QString& path, int64_t shiftMs)
    {
        platform::SetLastWriteTime(path, *platform::GetLastWriteTime(path) + shiftMs);
    }
    QString CacheFile() const { return TCrcCache::FileFor(client.Path()); }
    // One run of the cache over one file: its CRC32 and whether it was read.
    struct TRun {
        uint32_t Crc;
        bool Read;
        bool Loaded;
    };
    TRun Run(const QString& path) const
    {
        TCrcCache cache(client.Path());
        const uint32_t crc = cache.Crc(path);
        cache.Save();
        return {crc, cache.Reads() == 1, cache.Loaded()};
    }
    // Changes a file's content, keeping its size and last-write time, in
    // two ways.
    using TChange = std::function<void(const QString& path)>;
    static void Rewrite(const QString& path)
    {
        const platform::LocalMs time = *platform::GetLastWriteTime(path);
        QFile file(platform::QtPath(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("X");
        file.close();
        platform::SetLastWriteTime(path, time);
    }
    static void ReplaceByRename(const QString& path)
    {
        const QString other = path + QStringLiteral(".other");
        QByteArray content = testkit::ReadFile(platform::QtPath(path));
        content[0] = 'X';
        QFile file(platform::QtPath(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        platform::SetLastWriteTime(other, *platform::GetLastWriteTime(path));
        ASSERT_TRUE(platform::RenameReplacing(other, path));
    }

    // Runs of the share engine: comparing by CRC32, with their progress
    // windows recorded; what they change is put back.
    struct TShareEngineRuns {
        struct TKeepUseCrc {
            bool Saved = TFileInfo::UseCRC;
            ~TKeepUseCrc() { TFileInfo::UseCRC = Saved; }
        } KeepUseCrc;
        testkit::TRecordingProgressWindows Windows;
        TShareEngineRuns() { TFileInfo::UseCRC = true; }
    };
    std::unique_ptr<TUpdateFromShare> ShareEngine(const testkit::TempDir& share) const
    {
        return std::make_unique<TUpdateFromShare>(share.Path() + "/", false, QString::fromUtf8(kDescription),
                                                  client.Path());
    }

    const testkit::TempBootLog dataFolder; // the boot log, with the lines of ignored cache files
    const testkit::TempDir cacheHome;
    const testkit::TScopedEnv cacheEnv{testkit::kCacheHomeVariable,
                                       QDir::toNativeSeparators(cacheHome.Path()).toUtf8()};
    const testkit::TScopedProcessSettings settings;
    testkit::TempDir client;
    // The cache's "now": a minute after the files were written, so that
    // they are old enough to be remembered.
    testkit::FixedClock clock{support::Now().AddMSecs(60000)};
};

} // namespace

TEST_F(CrcCacheTest, ASecondRunReadsNothingThatIsUnchanged)
{
    const QString a = Write("a.dll", "alpha");
    const QString b = Write("sub/b.dll", "beta");
    {
        TCrcCache first(client.Path());
        EXPECT_FALSE(first.Loaded());
        EXPECT_EQ(first.Crc(a), FileCRC32(a));
        EXPECT_EQ(first.Crc(b), FileCRC32(b));
        EXPECT_EQ(first.Reads(), 2);
        first.Save();
    }
    ASSERT_TRUE(QFile::exists(platform::QtPath(CacheFile())));
    EXPECT_TRUE(platform::IsPrivateFile(CacheFile()));
    EXPECT_FALSE(CacheFile().startsWith(platform::EnginePath(client.Path()))) << "kept outside the client folder";
    TCrcCache second(client.Path());
    EXPECT_TRUE(second.Loaded());
    EXPECT_EQ(second.Crc(a), FileCRC32(a));
    EXPECT_EQ(second.Crc(b), FileCRC32(b));
    EXPECT_EQ(second.Hits(), 2);
    EXPECT_EQ(second.Reads(), 0);
}

TEST_F(CrcCacheTest, AFileWrittenInTheLastTwoSecondsIsNeverRemembered)
{
    struct TCase {
        int64_t NowAfterWriteMs; // the cache's clock, from the file's change time
        bool Remembered;
    };
    const TCase cases[] = {{0, false}, {1000, false}, {1999, false}, {2001, true}, {60000, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.NowAfterWriteMs);
        const QString a = Write("a.dll", "alpha");
        const platform::TFileIdentity id = *platform::FileIdentityOf(a);
        const int64_t changedUtcMs = std::max(id.WriteTimeNs, id.ChangeTimeNs) / 1000000;
        clock.Set(LocalMsToDateTime(platform::UtcMsToLocalMs(changedUtcMs + c.NowAfterWriteMs)));
        EXPECT_TRUE(Run(a).Read);
        EXPECT_EQ(Run(a).Read, !c.Remembered);
    }
}

// A file changed with its size and last-write time kept is read again and
// gives its true CRC32.
TEST_F(CrcCacheTest, AChangeKeepingSizeAndWriteTimeIsReadAgain)
{
    const std::pair<const char*, TChange> cases[] = {
        {"content rewritten, time restored", Rewrite},
        {"replaced by a renamed file of the same size and time", ReplaceByRename},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        const QString a = Write("a.dll", "alpha");
        const uint32_t old = Run(a).Crc;
        ASSERT_FALSE(Run(a).Read) << "remembered";
        testkit::WaitForFileClockTick(client.Path(), platform::FileIdentityOf(a)->ChangeTimeNs);
        const platform::TFileIdentity was = *platform::FileIdentityOf(a);
        change(a);
        const platform::TFileIdentity is = *platform::FileIdentityOf(a);
        ASSERT_EQ(is.Size, was.Size);
        ASSERT_EQ(is.WriteTimeNs, was.WriteTimeNs);
        const TRun after = Run(a);
        EXPECT_TRUE(after.Read);
        EXPECT_EQ(after.Crc, FileCRC32(a));
        EXPECT_NE(after.Crc, old);
    }
}

// A cache file that cannot be trusted is ignored whole, the files are read,
// and the next save writes a good one in its place.
TEST_F(CrcCacheTest, AnUntrustedCacheFileIsIgnoredAndRebuilt)
{
    testkit::TempDir otherFolder;
    struct TCase {
        const char* Name;
        // Spoils the cache file; false: not possible here.
        std::function<bool(const QString& file)> Spoil;
    };
    const auto edit = [](const QString& file, const std::function<void(QByteArray&)>& how) {
        QByteArray data = testkit::ReadFile(platform::QtPath(file));
        how(data);
        QFile out(platform::QtPath(file));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
    };
    const TCase cases[] = {
        {"cut", [&](const QString& f) { return edit(f, [](QByteArray& d) { d.chop(3); }); }},
        {"cut in the header", [&](const QString& f) { return edit(f, [](QByteArray& d) { d.truncate(10); }); }},
        {"altered", [&](const QString& f) { return edit(f, [](QByteArray& d) { d[d.size() - 2] ^= 0x55; }); }},
        {"from a newer version",
         [&](const QString& f) { return edit(f, [](QByteArray& d) { d[8] = char(TCrcCache::kVersion + 1); }); }},
        {"not a cache file", [&](const QString& f) { return edit(f, [](QByteArray& d) { d.fill('z'); }); }},
        {"another folder's",
         [&](const QString& f) {
             const QString other = platform::EnginePath(otherFolder.Write("a.dll", "alpha"));
             TCrcCache cache(otherFolder.Path());
             cache.Crc(other);
             cache.Save();
             return platform::RenameReplacing(TCrcCache::FileFor(otherFolder.Path()), f);
         }},
        {"everyone may write it", [](const QString& f) { return testkit::LetEveryoneWrite(platform::QtPath(f)); }},
        {"another user's", [](const QString& f) { return testkit::GiveToAnotherUser(platform::QtPath(f)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString a = Write("a.dll", "alpha");
        Run(a);
        ASSERT_TRUE(Run(a).Loaded);
        if (!c.Spoil(CacheFile())) {
            std::cout << "[ skipped ] " << c.Name << ": not possible here\n";
            continue;
        }
        const TRun spoilt = Run(a);
        EXPECT_FALSE(spoilt.Loaded);
        EXPECT_TRUE(spoilt.Read);
        EXPECT_EQ(spoilt.Crc, FileCRC32(a));
        const TRun rebuilt = Run(a);
        EXPECT_TRUE(rebuilt.Loaded);
        EXPECT_FALSE(rebuilt.Read);
        EXPECT_TRUE(platform::IsPrivateFile(CacheFile()));
    }
    EXPECT_NE(dataFolder.Text().indexOf("CRC cache ignored: "), -1);
}

TEST_F(CrcCacheTest, OfTwoWritersTheLastWholeWriteWins)
{
    const QString a = Write("a.dll", "alpha");
    const QString b = Write("b.dll", "beta");
    {
        TCrcCache first(client.Path());
        TCrcCache second(client.Path());
        first.Crc(a);
        second.Crc(b);
        first.Save();
        second.Save();
    }
    TCrcCache last(client.Path());
    ASSERT_TRUE(last.Loaded());
    last.Crc(b);
    EXPECT_EQ(last.Hits(), 1);
    last.Crc(a);
    EXPECT_EQ(last.Reads(), 1);
}

// Processes writing one cache at the same time: a reader only ever finds
// a whole cache file, and what is left is one writer's whole save.
TEST_F(CrcCacheTest, ProcessesAtOnceNeverLeaveATornFile)
{
    const QString a = Write("a.dll", QByteArray(4000, 'a'));
    const QString b = Write("b.dll", QByteArray(5000, 'b'));
    Run(a);
    ASSERT_TRUE(Run(a).Loaded);
    const QStringList filesA{a, b}, filesB{b, a};
    QProcess one, two;
    for (auto& [process, files] : {std::pair<QProcess*, QStringList>{&one, filesA}, {&two, filesB}}) {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(UPDATER_CRC_CACHE_WRITER_PATH),
                       QStringList{client.Path(), QStringLiteral("60")} + files);
        ASSERT_TRUE(process->waitForStarted(-1));
    }
    int loads = 0, whole = 0;
    while (one.state() != QProcess::NotRunning || two.state() != QProcess::NotRunning) {
        const TCrcCache cache(client.Path());
        ++loads;
        whole += cache.Loaded() ? 1 : 0;
        one.waitForFinished(0);
        two.waitForFinished(0);
    }
    one.waitForFinished(-1);
    two.waitForFinished(-1);
    EXPECT_EQ(one.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(one.exitCode(), 0);
    EXPECT_EQ(two.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(two.exitCode(), 0);
    EXPECT_GT(loads, 0);
    EXPECT_EQ(whole, loads);
    TCrcCache last(client.Path());
    EXPECT_TRUE(last.Loaded());
    EXPECT_EQ(last.Crc(a), FileCRC32(a));
    EXPECT_EQ(last.Crc(b), FileCRC32(b));
}

// The server engine's comparison sends the true CRC32 of a file changed
// with its size and time kept, and its inventory fills the cache.
TEST_F(CrcCacheTest, TheServerEngineSendsTheTrueCrcAfterAChange)
{
    const QString a = Write("a.dll", "alpha");
    const TUpdateFromServer engine(QString::fromUtf8(kDescription), client.Path());
    const auto request = [&] { return const_cast<TUpdateFromServer&>(engine).CompareFilesRequest({"CLIENT"}).Xml(); };
    const QString first = request();
    EXPECT_NE(first.indexOf(QStringLiteral("CRC=\"%1\"").arg(FileCRC32(a))), -1) << first.toStdString();
    {
        TCrcCache cache(client.Path());
        EXPECT_EQ(cache.Crc(a), FileCRC32(a));
        EXPECT_EQ(cache.Hits(), 1) << "the inventory filled the cache";
    }
    testkit::WaitForFileClockTick(client.Path(), platform::FileIdentityOf(a)->ChangeTimeNs);
    const int64_t writeTimeNs = platform::FileIdentityOf(a)->WriteTimeNs;
    Rewrite(a);
    ASSERT_EQ(platform::FileIdentityOf(a)->WriteTimeNs, writeTimeNs);
    const QString second = request();
    EXPECT_NE(second.indexOf(QStringLiteral("CRC=\"%1\"").arg(FileCRC32(a))), -1) << second.toStdString();
    EXPECT_NE(first, second);
}

// The share engine compares by CRC32 through the cache: a client file that
// the update itself wrote, then changed with its size and time kept, is
// an update again.
TEST_F(CrcCacheTest, TheShareEngineComparesTheTrueCrc)
{
    const TShareEngineRuns runs;
    testkit::TempDir share;
    share.Write("servintf.dll", "library");
    share.Write("core.dll", "core v2");
    const auto engine = [&] { return ShareEngine(share); };
    engine()->UpdateFiles({"CLIENT"});
    ASSERT_EQ(client.Read("core.dll"), "core v2");
    const QString core = platform::EnginePath(client.File("core.dll"));
    WholeMs(core, 0);
    EXPECT_FALSE(engine()->HasUpdates());
    EXPECT_FALSE(engine()->HasUpdates()); // from the cache now
    testkit::WaitForFileClockTick(client.Path(), platform::FileIdentityOf(core)->ChangeTimeNs);
    const int64_t writeTimeNs = platform::FileIdentityOf(core)->WriteTimeNs;
    Rewrite(core);
    ASSERT_EQ(platform::FileIdentityOf(core)->WriteTimeNs, writeTimeNs);
    EXPECT_TRUE(engine()->HasUpdates());
}

// A file the update writes is another file than the one the cache knew,
// even with the same name, size and last-write time: after the commit it is
// read again, and the next check finds nothing to update.
TEST_F(CrcCacheTest, AFileTheUpdateWroteIsReadAgainAfterTheCommit)
{
    const TShareEngineRuns runs;
    const QString core = Write("core.dll", "core v1");
    Write("servintf.dll", "library");
    testkit::TempDir share;
    const QString shared = platform::EnginePath(share.Write("core.dll", "core v2"));
    share.Write("servintf.dll", "library");
    platform::SetLastWriteTime(shared, *platform::GetLastWriteTime(core));
    platform::SetLastWriteTime(platform::EnginePath(share.File("servintf.dll")),
                               *platform::GetLastWriteTime(platform::EnginePath(client.File("servintf.dll"))));
    const auto engine = [&] { return ShareEngine(share); };
    ASSERT_TRUE(engine()->HasUpdates()); // the cache now knows core v1
    EXPECT_EQ(Run(core).Crc, FileCRC32(core));
    EXPECT_FALSE(Run(core).Read);
    engine()->UpdateFiles({"CLIENT"});
    ASSERT_EQ(client.Read("core.dll"), "core v2");
    ASSERT_EQ(*platform::GetLastWriteTime(core), *platform::GetLastWriteTime(shared)) << "same name, size and time";
    EXPECT_FALSE(engine()->HasUpdates());
    const TRun after = Run(core);
    EXPECT_EQ(after.Crc, FileCRC32(shared));
    EXPECT_FALSE(after.Read) << "the check after the commit read the new file and remembered it";
}

// The user's cache folder stays bounded: one file per client folder, the
// least recently written beyond the bound removed, and the temporary files
// of a process that died long ago too.
TEST_F(CrcCacheTest, TheCacheFolderStaysBounded)
{
    std::vector<std::unique_ptr<testkit::TempDir>> folders;
    for (int i = 0; i < TCrcCache::kMaxCacheFiles + 4; ++i) {
        folders.push_back(std::make_unique<testkit::TempDir>());
        const QString file = platform::EnginePath(folders.back()->Write("a.dll", "alpha"));
        TCrcCache cache(folders.back()->Path());
        cache.Crc(file);
        cache.Save();
    }
    const QString cacheFile = CacheFile();
    const QString folder = cacheFile.left(cacheFile.lastIndexOf(u'\\'));
    const auto write = [&](const QString& name, platform::LocalMs time) {
        QFile file(platform::QtPath(folder + u'\\' + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        platform::SetLastWriteTime(folder + u'\\' + name, time);
    };
    const platform::LocalMs now = DateTimeToLocalMs(support::Now());
    write(QStringLiteral("a.crc.dead.~tmp"), now - 2 * 3600 * 1000);
    write(QStringLiteral("b.crc.live.~tmp"), now);
    Run(Write("a.dll", "alpha"));
    int caches = 0;
    QStringList temps;
    for (const platform::TDirEntry& e : platform::ListDirectory(folder)) {
        caches += e.Name.endsWith(QStringLiteral(".crc")) ? 1 : 0;
        if (e.Name.endsWith(QStringLiteral(".~tmp")))
            temps << e.Name;
    }
    EXPECT_EQ(caches, TCrcCache::kMaxCacheFiles);
    EXPECT_TRUE(platform::FileExists(cacheFile)) << "the newest stays";
    EXPECT_EQ(temps, QStringList{QStringLiteral("b.crc.live.~tmp")});
}
