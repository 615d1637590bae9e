// The file layer's Linux side: links, FIFOs, hard links, permission bits
// (the kept attributes there) and the file-creation mask.
#include "platform/Files.h"

#include "platform/FileCreationMask_linux.h"
#include "platform/PlatformErrors.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include "testkit/RandomBytes.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

using testkit::RandomBytes;

// The path's bytes in the local file-name encoding, as the POSIX calls below need them.
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

} // namespace

// The mask 07777 also takes in the setuid, setgid and sticky bits, so only 0640 may be set on the
// copy.
TEST(Files, CopyKeepsTheModeBits)
{
    testkit::TempDir d;
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(70000), qsizetype(3 * 1024 * 1024 + 5)}) {
        SCOPED_TRACE(size);
        const QString src = d.Write("src.bin", RandomBytes(size, quint32(size)));
        ::chmod(Native(src).constData(), 0640);
        d.Write("dst.bin", "old content to be replaced");
        CopyFileKeepingTime(src, d.File("dst.bin"));
        struct stat st;
        ASSERT_EQ(::stat(Native(d.File("dst.bin")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST(Files, ANameStartingWithADotIsHidden)
{
    testkit::TempDir d;
    // A name starting with a dot is all it takes to be hidden here; no attribute is set.
    auto a = FileAttributesOf(d.Write(".hidden", "h"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Hidden);
    EXPECT_FALSE(FileAttributesOf(d.Write("visible", "v"))->Hidden);
}

TEST(Files, ListDirectoryShowsHiddenEntriesAndFollowsLinks)
{
    testkit::TempDir d;
    d.Write(".h", "12");
    d.Write("sub/f", "");
    ASSERT_EQ(::symlink(".h", Native(d.File("link")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", Native(d.File("dangling")).constData()), 0);
    // The dangling link is left out, which makes three entries: .h, sub and link.
    auto entries = ListDirectory(d.Path());
    std::map<QString, TDirEntry> byName;
    for (auto& e : entries)
        byName[e.Name] = e;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_TRUE(byName[".h"].IsFile);
    EXPECT_EQ(byName[".h"].Size, 2);
    EXPECT_TRUE(byName["sub"].IsDir);
    EXPECT_TRUE(byName["link"].IsLink);
    // A link to a file is told both as a link and by the kind of what it names, with that target's
    // size.
    EXPECT_TRUE(byName["link"].IsFile);
}

TEST(Files, IsInsideFolderResolvesLinks)
{
    testkit::TempDir inside, outside;
    outside.Write("secret", "s");
    inside.Write("own", "o");
    ASSERT_EQ(::symlink(Native(outside.File("secret")).constData(), Native(inside.File("out")).constData()), 0);
    ASSERT_EQ(::symlink("own", Native(inside.File("in")).constData()), 0);
    // The link is judged by its target, so a link inside pointing outside is not inside; a missing
    // name is not inside either.
    EXPECT_TRUE(IsInsideFolder(inside.Path(), inside.File("in")));
    EXPECT_FALSE(IsInsideFolder(inside.Path(), inside.File("out")));
    EXPECT_FALSE(IsInsideFolder(inside.Path(), inside.File("missing")));
}

// The entries only Linux tests make: links of every kind, a FIFO, a file
// with a second name.
TEST(Files, LinkAndSpecialEntryKindsTable)
{
    testkit::TempDir d;
    d.Write("file", "f");
    ASSERT_TRUE(QDir().mkdir(d.File("folder")));
    ASSERT_EQ(::symlink("file", Native(d.File("to-file")).constData()), 0);
    ASSERT_EQ(::symlink("folder", Native(d.File("to-folder")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", Native(d.File("dangling")).constData()), 0);
    ASSERT_EQ(::mkfifo(Native(d.File("fifo")).constData(), 0600), 0);
    // hard is a second name of file, so both names are ordinary files.
    ASSERT_EQ(::link(Native(d.File("file")).constData(), Native(d.File("hard")).constData()), 0);
    struct Case {
        const char* name;
        bool regularNoLink; // IsRegularFileNoLink, KeptAttributesOf
        bool fileExists; // FileExists follows a link
    } cases[] = {
        {"to-file", false, true}, {"to-folder", false, false}, {"dangling", false, false},
        {"fifo", false, false},   {"hard", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsRegularFileNoLink(d.File(c.name)), c.regularNoLink);
        EXPECT_EQ(KeptAttributesOf(d.File(c.name)).has_value(), c.regularNoLink);
        EXPECT_EQ(FileExists(d.File(c.name)), c.fileExists);
    }
    // A link goes, never what it names.
    EXPECT_TRUE(RemoveFile(d.File("to-folder")));
    EXPECT_TRUE(DirectoryExists(d.File("folder")));
    EXPECT_TRUE(RemoveFile(d.File("to-file")));
    EXPECT_EQ(d.Read("file"), "f");
}

TEST(Files, NewFileReplacesWhatIsThereWithoutFollowingLinks)
{
    testkit::TempDir d;
    d.Write("victim", "victim");
    ASSERT_EQ(::symlink(Native(d.File("victim")).constData(), Native(d.File("x")).constData()), 0);
    {
        // x is a link to victim; the new file takes the name x itself and leaves the file it named
        // alone.
        TNewFile f(EnginePath(d.File("x")));
        f.Write("new content", 11);
        // Cutting to 3 bytes after writing 11 leaves "new".
        f.Truncate(3);
        f.SetAttributes(TKeptAttributes(0640));
        f.SetLastWriteTime(1600000000000);
        f.Close();
    }
    EXPECT_EQ(d.Read("victim"), "victim");
    EXPECT_EQ(d.Read("x"), "new");
    EXPECT_EQ(KeptAttributesOf(d.File("x")), TKeptAttributes(0640));
    EXPECT_EQ(GetLastWriteTime(d.File("x")), 1600000000000);
    QDir().mkdir(d.File("folder"));
    // Making a new file on a folder raises EOSError, and the folder is left standing.
    EXPECT_THROW(TNewFile(d.File("folder")), errors::EOSError);
    EXPECT_EQ(KeptAttributesOf(d.File("folder")), std::nullopt);
    ASSERT_EQ(::symlink("victim", Native(d.File("link")).constData()), 0);
    EXPECT_EQ(KeptAttributesOf(d.File("link")), std::nullopt);
    // Attributes are never set through a link.
    EXPECT_FALSE(KeepAttributes(d.File("link"), TKeptAttributes(0777)));
    EXPECT_TRUE(KeepAttributes(d.File("x"), TKeptAttributes(0600)));
    EXPECT_EQ(KeptAttributesOf(d.File("x")), TKeptAttributes(0600));
}

TEST(Files, ANewFileIsTheOwnersAloneUntilItGetsItsAttributes)
{
    testkit::TempDir d;
    TNewFile f(d.File("x"));
    // Until SetAttributes runs, the new file has mode 0600, whatever the creation mask is.
    EXPECT_EQ(KeptAttributesOf(d.File("x")), TKeptAttributes(0600));
}

TEST(Files, ReopenGoesOnWritingAStagedFileAndTakesNothingElse)
{
    testkit::TempDir d;
    {
        TNewFile f(d.File("staged"));
        f.Write("0123456789", 10);
        f.SetAttributes(TKeptAttributes(0640));
    }
    {
        // Reopen keeps the first 4 bytes and goes on writing at their end.
        const auto f = TNewFile::Reopen(d.File("staged"), 4);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Size(), 4);
        f->Write("ab", 2);
        EXPECT_EQ(f->Size(), 6);
        f->Close();
    }
    EXPECT_EQ(d.Read("staged"), "0123ab");
    // The mode set before reopening is still there after it.
    EXPECT_EQ(KeptAttributesOf(d.File("staged")), TKeptAttributes(0640));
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
    ASSERT_EQ(::symlink(Native(d.File("victim")).constData(), Native(d.File("link")).constData()), 0);
    ASSERT_EQ(::link(Native(d.File("victim")).constData(), Native(d.File("hard")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(d.File("folder")));
    ASSERT_EQ(::mkfifo(Native(d.File("fifo")).constData(), 0600), 0);
    // Reopen gives nullptr for a link, a file with a second name, a folder, a FIFO or nothing, and
    // victim keeps its content through all of them.
    for (const char* name : {"link", "hard", "folder", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TNewFile::Reopen(d.File(name), 0), nullptr);
    }
    EXPECT_EQ(d.Read("victim"), "victim");
}

TEST(Files, NewFileAttributesFollowTheContentAndTheMask)
{
    // The mask is set to 027 for this test and restored when the guard leaves scope.
    struct MaskGuard {
        mode_t Saved = ::umask(027);
        ~MaskGuard() { ::umask(Saved); }
    } guard;
    EXPECT_EQ(FileCreationMask(), 027u);
    // With mask 027, programs (ELF, shebang) get 0777 less 027, i.e. 0750; everything else gets
    // 0666 less 027, i.e. 0640.
    EXPECT_EQ(NewFileAttributes("\x7f"
                                "ELF\x02",
                                5)
                  .Native(),
              0750u);
    EXPECT_EQ(NewFileAttributes("#!/bin/sh", 9).Native(), 0750u);
    // A lone "#" is not enough to count as a script, and an MZ header is no program on Linux.
    EXPECT_EQ(NewFileAttributes("#", 1).Native(), 0640u);
    EXPECT_EQ(NewFileAttributes("MZ\x90", 3).Native(), 0640u);
    EXPECT_EQ(NewFileAttributes("", 0).Native(), 0640u);
}

TEST(Files, CanHoldPathCountsBytesOfTheNativeForm)
{
    // 128 characters fit by count, but the limit is applied to the UTF-8 bytes.
    EXPECT_FALSE(CanHoldPath("\\tmp\\" + QString(128, u'я'))); // 256 bytes in UTF-8
}
