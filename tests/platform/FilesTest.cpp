#include "platform/Files.h"

#include "platform/PlatformErrors.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include "testkit/RandomBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

using testkit::RandomBytes;

} // namespace

TEST(Files, RenameNoReplaceNeverOverwrites)
{
    testkit::TempDir d;
    d.Write("a", "A");
    d.Write("b", "B");
    EXPECT_FALSE(RenameNoReplace(d.File("a"), d.File("b")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(d.Read("b"), "B");
    EXPECT_TRUE(RenameNoReplace(d.File("a"), d.File("c")));
    EXPECT_EQ(d.Read("c"), "A");
    EXPECT_FALSE(FileExists(d.File("a")));
}

TEST(Files, FlushFileSystemOfAnExistingFolderOnly)
{
    testkit::TempDir d;
    d.Write("sub/a", "A");
    EXPECT_TRUE(FlushFileSystem(EnginePath(d.File("sub"))));
    EXPECT_FALSE(FlushFileSystem(d.File("missing")));
    EXPECT_EQ(errno, ENOENT);
}

TEST(Files, EnginePathsWithBackslashesReachNativeFiles)
{
    testkit::TempDir d;
    d.Write("sub/x.txt", "x");
    const QString engine = EnginePath(d.Path()) + "\\sub\\x.txt";
    EXPECT_TRUE(FileExists(engine));
    EXPECT_EQ(FileSize(engine), 1);
    EXPECT_TRUE(DirectoryExists(EnginePath(d.Path()) + "\\sub\\"));
}

TEST(Files, CopyKeepsContentTimeAndMode)
{
    testkit::TempDir d;
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(70000), qsizetype(3 * 1024 * 1024 + 5)}) {
        SCOPED_TRACE(size);
        const QByteArray content = RandomBytes(size, quint32(size));
        const QString src = d.Write("src.bin", content);
        ::chmod(QFile::encodeName(src).constData(), 0640);
        SetLastWriteTime(src, LocalMs(1600000000123));
        d.Write("dst.bin", "old content to be replaced");
        CopyFileKeepingTime(src, d.File("dst.bin"));
        EXPECT_EQ(d.Read("dst.bin"), content);
        EXPECT_EQ(GetLastWriteTime(d.File("dst.bin")), GetLastWriteTime(src));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(d.File("dst.bin")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST(Files, CopyOfMissingSourceRaisesAndLeavesNothing)
{
    testkit::TempDir d;
    EXPECT_THROW(CopyFileKeepingTime(d.File("none"), d.File("dst")), errors::EOSError);
    EXPECT_FALSE(GetFileAttributes(d.File("dst")));
}

TEST(Files, LastWriteTimeRoundTripsInLocalMilliseconds)
{
    testkit::TempDir d;
    const QString f = d.Write("t", "t");
    for (LocalMs t : {LocalMs(0), LocalMs(1234567890987), LocalMs(1700000000001)}) {
        SetLastWriteTime(f, t);
        EXPECT_EQ(GetLastWriteTime(f), t);
    }
    EXPECT_FALSE(GetLastWriteTime(d.File("missing")));
}

TEST(Files, ReadOnlyAndHiddenAttributes)
{
    testkit::TempDir d;
    const QString f = d.Write(".hidden", "h");
    ASSERT_TRUE(SetReadOnly(f));
    auto a = GetFileAttributes(f);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->ReadOnly);
    EXPECT_TRUE(a->Hidden);
    EXPECT_TRUE(ClearReadOnly(f));
    EXPECT_FALSE(GetFileAttributes(f)->ReadOnly);
    EXPECT_TRUE(DeleteFile(f));
    EXPECT_FALSE(ClearReadOnly(f));
}

TEST(Files, ListDirectoryShowsHiddenEntriesAndFollowsLinks)
{
    testkit::TempDir d;
    d.Write(".h", "12");
    d.Write("sub/f", "");
    ASSERT_EQ(::symlink(".h", QFile::encodeName(d.File("link")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(d.File("dangling")).constData()), 0);
    auto entries = ListDirectory(d.Path());
    std::map<QString, TDirEntry> byName;
    for (auto& e : entries)
        byName[e.Name] = e;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_TRUE(byName[".h"].IsFile);
    EXPECT_EQ(byName[".h"].Size, 2);
    EXPECT_TRUE(byName["sub"].IsDir);
    EXPECT_TRUE(byName["link"].IsLink);
    EXPECT_TRUE(byName["link"].IsFile);
}

TEST(Files, MatchesMaskTable)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"UPDATER.EXE", "updater.exe", true},
        {"a.dll", "*.DLL", true},
        {"a.dl", "*.DLL", false},
        {"noext", "*.*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"b1.txt", "[a-c]?.txt", true},
        {"d1.txt", "[a-c]?.txt", false},
        {"B1.TXT", "[a-c]1.txt", true},
        {"x", "[!a-c]", true},
        {"a", "[!a-c]", false},
        {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false},
        {"", "*", true},
        {"[x", "[x", true},
        {"Ünï", "üNÏ", true},
        {".hidden", "*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " " << c.mask;
}

TEST(Files, ResolvePathNoCaseTakesExistingSpelling)
{
    testkit::TempDir d;
    d.Write("Forms/Main.DFM", "m");
    const QString root = EnginePath(d.Path());
    EXPECT_EQ(ResolvePathNoCase(root, "FORMS\\MAIN.dfm"), root + "\\Forms\\Main.DFM");
    EXPECT_EQ(ResolvePathNoCase(root, "forms\\New.txt"), root + "\\Forms\\New.txt");
    EXPECT_EQ(ResolvePathNoCase(root + "\\", "NewDir\\X"), root + "\\NewDir\\X");
}

TEST(Files, IsInsideFolderResolvesLinks)
{
    testkit::TempDir inside, outside;
    outside.Write("secret", "s");
    inside.Write("own", "o");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.File("secret")).constData(),
                        QFile::encodeName(inside.File("out")).constData()),
              0);
    ASSERT_EQ(::symlink("own", QFile::encodeName(inside.File("in")).constData()), 0);
    EXPECT_TRUE(IsInsideFolder(inside.Path(), inside.File("in")));
    EXPECT_FALSE(IsInsideFolder(inside.Path(), inside.File("out")));
    EXPECT_FALSE(IsInsideFolder(inside.Path(), inside.File("missing")));
}

TEST(Files, NewFileReplacesWhatIsThereWithoutFollowingLinks)
{
    testkit::TempDir d;
    d.Write("victim", "victim");
    ASSERT_EQ(::symlink(QFile::encodeName(d.File("victim")).constData(), QFile::encodeName(d.File("x")).constData()),
              0);
    {
        TNewFile f(EnginePath(d.File("x")));
        f.Write("new content", 11);
        f.Truncate(3);
        f.SetMode(0640);
        f.SetLastWriteTime(1600000000000);
        f.Close();
    }
    EXPECT_EQ(d.Read("victim"), "victim");
    EXPECT_EQ(d.Read("x"), "new");
    EXPECT_EQ(GetFileMode(d.File("x")), 0640u);
    EXPECT_EQ(GetLastWriteTime(d.File("x")), 1600000000000);
    QDir().mkdir(d.File("folder"));
    EXPECT_THROW(TNewFile(d.File("folder")), errors::EOSError);
    EXPECT_EQ(GetFileMode(d.File("folder")), std::nullopt);
    ASSERT_EQ(::symlink("victim", QFile::encodeName(d.File("link")).constData()), 0);
    EXPECT_EQ(GetFileMode(d.File("link")), std::nullopt);
    EXPECT_FALSE(SetFileMode(d.File("link"), 0777));
    EXPECT_TRUE(SetFileMode(d.File("x"), 0600));
    EXPECT_EQ(GetFileMode(d.File("x")), 0600u);
}

TEST(Files, ReopenGoesOnWritingAStagedFileAndTakesNothingElse)
{
    testkit::TempDir d;
    {
        TNewFile f(d.File("staged"));
        f.Write("0123456789", 10);
        f.SetMode(0640);
    }
    {
        const auto f = TNewFile::Reopen(d.File("staged"), 4);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Size(), 4);
        f->Write("ab", 2);
        EXPECT_EQ(f->Size(), 6);
        f->Close();
    }
    EXPECT_EQ(d.Read("staged"), "0123ab");
    EXPECT_EQ(GetFileMode(d.File("staged")), 0640u);
    {
        // More kept than there is: the file stays whole.
        const auto f = TNewFile::Reopen(d.File("staged"), 100);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Size(), 6);
        // Cut shorter still: writing goes on at the new end.
        f->Truncate(2);
        f->Write("c", 1);
        EXPECT_EQ(f->Size(), 3);
    }
    EXPECT_EQ(d.Read("staged"), "01c");

    // Never through a link, a second name, a folder or a FIFO.
    d.Write("victim", "victim");
    ASSERT_EQ(::symlink(QFile::encodeName(d.File("victim")).constData(), QFile::encodeName(d.File("link")).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(d.File("victim")).constData(), QFile::encodeName(d.File("hard")).constData()),
              0);
    ASSERT_TRUE(QDir().mkdir(d.File("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d.File("fifo")).constData(), 0600), 0);
    for (const char* name : {"link", "hard", "folder", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TNewFile::Reopen(d.File(name), 0), nullptr);
    }
    EXPECT_EQ(d.Read("victim"), "victim");
}

TEST(Files, NewFileModeFollowsTheContentAndTheMask)
{
    struct MaskGuard {
        mode_t Saved = ::umask(027);
        ~MaskGuard() { ::umask(Saved); }
    } guard;
    EXPECT_EQ(FileCreationMask(), 027u);
    EXPECT_EQ(NewFileMode("\x7f"
                          "ELF\x02",
                          5),
              0750u);
    EXPECT_EQ(NewFileMode("#!/bin/sh", 9), 0750u);
    EXPECT_EQ(NewFileMode("#", 1), 0640u);
    EXPECT_EQ(NewFileMode("MZ\x90", 3), 0640u);
    EXPECT_EQ(NewFileMode("", 0), 0640u);
}

TEST(Files, CanHoldPathTable)
{
    EXPECT_TRUE(CanHoldPath("\\tmp\\" + QString(255, u'a')));
    EXPECT_FALSE(CanHoldPath("\\tmp\\" + QString(256, u'a')));
    EXPECT_FALSE(CanHoldPath("\\tmp\\" + QString(128, u'я'))); // 256 bytes in UTF-8
    EXPECT_FALSE(CanHoldPath(QStringLiteral("\\tmp\\a") + QChar(0) + "b"));
    QString deep = "\\tmp";
    while (deep.size() < 4100)
        deep += "\\" + QString(100, u'd');
    EXPECT_FALSE(CanHoldPath(deep));
}
