// The file layer through its OS-neutral contract. Cases that need links,
// FIFOs, permission bits or the file-creation mask are in FilesTest_linux.cpp.
#include "platform/Files.h"

#include "platform/OsError.h"
#include "platform/PlatformErrors.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include "testkit/RandomBytes.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using testkit::RandomBytes;

} // namespace

// The rename fails with the system's "already exists" while the target is there and leaves the
// target as it was; to a free name it succeeds and the source name is gone.
TEST(Files, RenameNoReplaceNeverOverwrites)
{
    testkit::TempDir d;
    d.Write("a", "A");
    d.Write("b", "B");
    EXPECT_FALSE(RenameNoReplace(d.File("a"), d.File("b")));
    EXPECT_TRUE(LastOsError().IsAlreadyExists()) << LastOsError().Text().toStdString();
    EXPECT_EQ(d.Read("b"), "B");
    EXPECT_TRUE(RenameNoReplace(d.File("a"), d.File("c")));
    EXPECT_EQ(d.Read("c"), "A");
    EXPECT_FALSE(FileExists(d.File("a")));
}

// The folder may be given in the engine form; a folder that is not there fails, leaving "not
// found" as the last OS error.
TEST(Files, FlushFileSystemOfAnExistingFolderOnly)
{
    testkit::TempDir d;
    d.Write("sub/a", "A");
    EXPECT_TRUE(FlushFileSystem(EnginePath(d.File("sub"))));
    EXPECT_FALSE(FlushFileSystem(d.File("missing")));
    EXPECT_TRUE(LastOsError().IsNotFound()) << LastOsError().Text().toStdString();
}

TEST(Files, EnginePathsWithBackslashesReachNativeFiles)
{
    testkit::TempDir d;
    d.Write("sub/x.txt", "x");
    // The engine form uses backslashes, also after a folder's name; the file functions take it as
    // it is, and QtPath gives the form QFile opens.
    const QString engine = EnginePath(d.Path()) + "\\sub\\x.txt";
    EXPECT_TRUE(FileExists(engine));
    EXPECT_EQ(FileSize(engine), 1);
    EXPECT_TRUE(DirectoryExists(EnginePath(d.Path()) + "\\sub\\"));
    // Qt's form of the same path opens the same file.
    QFile viaQt(QtPath(engine));
    ASSERT_TRUE(viaQt.open(QIODevice::ReadOnly));
    EXPECT_EQ(viaQt.readAll(), "x");
}

TEST(Files, PathFormsTable)
{
    struct Case {
        const char* engine;
        const char* qt;
    } cases[] = {
        {"", ""},
        {"name.txt", "name.txt"},
        {"sub\\deep\\name.txt", "sub/deep/name.txt"},
        {"C:\\Client\\SUB\\", "C:/Client/SUB/"},
        {"\\\\server\\share\\f", "//server/share/f"},
        {"mixed/already\\half", "mixed/already/half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(QtPath(QString::fromUtf8(c.engine)), QString::fromUtf8(c.qt));
        // QtPath turns each backslash into a slash and leaves everything else; EnginePath turns
        // them back. The round trip therefore gives the engine form with every slash made a
        // backslash, e.g. mixed/already\half comes back as mixed\already\half.
        EXPECT_EQ(EnginePath(QtPath(QString::fromUtf8(c.engine))), QString::fromUtf8(c.engine).replace(u'/', u'\\'));
    }
}

TEST(Files, CopyKeepsContentTimeAndKeptAttributes)
{
    testkit::TempDir d;
    // The sizes run from an empty file to over three mebibytes, and each size seeds its own random
    // content.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(70000), qsizetype(3 * 1024 * 1024 + 5)}) {
        SCOPED_TRACE(size);
        const QByteArray content = RandomBytes(size, quint32(size));
        const QString src = d.Write("src.bin", content);
        // Attributes a fresh file would not have by itself where programs
        // get attributes of their own.
        ASSERT_TRUE(KeepAttributes(src, NewFileAttributes("#!", 2)));
        SetLastWriteTime(src, LocalMs(1600000000123));
        // The target already holds longer content, so the copy must replace it whole and leave no
        // tail behind.
        d.Write("dst.bin", "old content to be replaced");
        CopyFileKeepingTime(src, d.File("dst.bin"));
        EXPECT_EQ(d.Read("dst.bin"), content);
        EXPECT_EQ(GetLastWriteTime(d.File("dst.bin")), GetLastWriteTime(src));
        EXPECT_EQ(KeptAttributesOf(d.File("dst.bin")), KeptAttributesOf(src));
    }
}

TEST(Files, CopyOfMissingSourceRaisesAndLeavesNothing)
{
    testkit::TempDir d;
    // A failed copy raises EOSError instead of returning, and no file is left at the target name.
    EXPECT_THROW(CopyFileKeepingTime(d.File("none"), d.File("dst")), errors::EOSError);
    EXPECT_FALSE(FileAttributesOf(d.File("dst")));
}

TEST(Files, ReadFileAtTable)
{
    testkit::TempDir d;
    const QByteArray content = RandomBytes(70001, 7);
    const QString f = d.Write("part.bin", content);
    const struct {
        int64_t Offset;
        size_t Size;
    } cases[] = {{0, 100}, {0, 70001}, {12345, 50000}, {70000, 100}, {69000, 5000}, {70001, 10}, {90000, 10}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.Offset << " size " << c.Size);
        // Eight guard bytes of 0x55 after the size asked for show any write beyond it.
        std::string buffer(c.Size + 8, '\x55');
        const size_t got = ReadFileAt(f, c.Offset, buffer.data(), c.Size);
        // Expected are the bytes from the offset, clipped at the file's end: 69000 with 5000 gives
        // 1001 bytes, while 70001 and 90000 give none, so a read at or past the end returns 0
        // rather than failing.
        const QByteArray expected = content.mid(qsizetype(std::min<int64_t>(c.Offset, content.size())), qsizetype(c.Size));
        ASSERT_EQ(got, size_t(expected.size()));
        EXPECT_TRUE(QByteArray(buffer.data(), qsizetype(got)) == expected);
        EXPECT_EQ(buffer.substr(c.Size), std::string(8, '\x55')) << "written past the size asked for";
    }
    char byte = 0;
    // A missing file and a folder raise EOSError rather than reading nothing.
    EXPECT_THROW(ReadFileAt(d.File("missing"), 0, &byte, 1), errors::EOSError);
    EXPECT_THROW(ReadFileAt(d.Path(), 0, &byte, 1), errors::EOSError);
}

TEST(Files, LastWriteTimeRoundTripsInLocalMilliseconds)
{
    testkit::TempDir d;
    const QString f = d.Write("t", "t");
    // The times include zero and values with odd milliseconds (987, 001), which must come back
    // exactly.
    for (LocalMs t : {LocalMs(0), LocalMs(1234567890987), LocalMs(1700000000001)}) {
        SetLastWriteTime(f, t);
        EXPECT_EQ(GetLastWriteTime(f), t);
    }
    // A missing file has no last-write time: the optional is empty.
    EXPECT_FALSE(GetLastWriteTime(d.File("missing")));
}

TEST(Files, ReadOnlyAttribute)
{
    testkit::TempDir d;
    const QString f = d.Write(".hidden", "h");
    // The name starts with a dot, so the file is hidden on Linux; read-only must work alongside
    // that.
    ASSERT_TRUE(SetReadOnly(f));
    auto a = FileAttributesOf(f);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->ReadOnly);
    EXPECT_TRUE(ClearReadOnly(f));
    EXPECT_FALSE(FileAttributesOf(f)->ReadOnly);
    EXPECT_TRUE(RemoveFile(f));
    // With the file removed, clearing read-only fails instead of succeeding on nothing.
    EXPECT_FALSE(ClearReadOnly(f));
}

// What each function says of the entries every system has: a file, a
// folder, nothing.
TEST(Files, EntryKindsTable)
{
    testkit::TempDir d;
    d.Write("file", "f");
    ASSERT_TRUE(QDir().mkdir(d.File("folder")));
    struct Case {
        const char* name;
        bool regular; // IsRegularFileNoLink, KeptAttributesOf, FileExists
        bool exists; // FileAttributesOf
        bool folder; // DirectoryExists, FileAttributesOf()->Directory
    } cases[] = {
        {"file", true, true, false},
        {"folder", false, true, true},
        {"missing", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name goes through the engine form, so the backslash path is what is judged.
        const QString path = EnginePath(d.File(c.name));
        EXPECT_EQ(IsRegularFileNoLink(path), c.regular);
        EXPECT_EQ(KeptAttributesOf(path).has_value(), c.regular);
        EXPECT_EQ(FileExists(path), c.regular);
        EXPECT_EQ(DirectoryExists(path), c.folder);
        const auto attributes = FileAttributesOf(path);
        ASSERT_EQ(attributes.has_value(), c.exists);
        if (attributes) {
            EXPECT_EQ(attributes->Directory, c.folder);
            EXPECT_FALSE(attributes->SymLink);
        }
    }
    // Keeping attributes on a missing file fails with "not found".
    EXPECT_FALSE(KeepAttributes(d.File("missing"), NewFileAttributes("", 0)));
    EXPECT_TRUE(LastOsError().IsNotFound()) << LastOsError().Text().toStdString();
    // RemoveFile refuses a folder and leaves it in place; a missing name fails with "not found".
    EXPECT_FALSE(RemoveFile(d.File("folder")));
    EXPECT_TRUE(DirectoryExists(d.File("folder")));
    EXPECT_FALSE(RemoveFile(d.File("missing")));
    EXPECT_TRUE(LastOsError().IsNotFound()) << LastOsError().Text().toStdString();
}

// A new file gets the attributes chosen from its content, and hands them on
// to another file unchanged.
TEST(Files, KeptAttributesTravelFromFileToFile)
{
    testkit::TempDir d;
    // The heads are an ELF header, a shebang script, an MZ header, plain text and nothing.
    const QByteArray heads[] = {QByteArray("\x7f"
                                           "ELF\x02",
                                           5),
                                "#!/bin/sh", "MZ\x90", "plain text", ""};
    for (const QByteArray& head : heads) {
        SCOPED_TRACE(head.toStdString());
        const TKeptAttributes chosen = NewFileAttributes(head.constData(), size_t(head.size()));
        {
            TNewFile f(d.File("new"));
            f.Write(head.constData(), size_t(head.size()));
            f.SetAttributes(chosen);
            f.Close();
        }
        // The attributes set on the open file are exactly those read back after closing it.
        EXPECT_EQ(KeptAttributesOf(d.File("new")), chosen);
        d.Write("other", "other content");
        ASSERT_TRUE(KeepAttributes(EnginePath(d.File("other")), chosen));
        EXPECT_EQ(KeptAttributesOf(d.File("other")), chosen);
        // Only the first bytes count.
        const QByteArray longer = head + QByteArray(100, 'x');
        // An empty head is left out, since the longer bytes would then start with 'x' and not with
        // the head.
        if (!head.isEmpty()) {
            EXPECT_EQ(NewFileAttributes(longer.constData(), size_t(longer.size())), chosen);
        }
    }
}

// Matching ignores case, non-ASCII letters included; * matches the empty name and names starting
// with a dot; *.* also matches a name without a dot; ? stands for exactly one character; [a-c] is
// a range and [!a-c] its complement; an unclosed [ matches itself.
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
    // Parts that exist take their spelling on disk; parts that do not exist keep the spelling
    // given.
    EXPECT_EQ(ResolvePathNoCase(root, "FORMS\\MAIN.dfm"), root + "\\Forms\\Main.DFM");
    EXPECT_EQ(ResolvePathNoCase(root, "forms\\New.txt"), root + "\\Forms\\New.txt");
    // A root ending in a backslash gives no doubled separator.
    EXPECT_EQ(ResolvePathNoCase(root + "\\", "NewDir\\X"), root + "\\NewDir\\X");
}

TEST(Files, NameOnDiskOfWhatIsThere)
{
    testkit::TempDir d;
    d.Write("Forms/Main.DFM", "m");
    const QString root = EnginePath(d.Path());
    // Only the last part's name is returned, and a trailing backslash is ignored, which gives the
    // folder's own name.
    EXPECT_EQ(NameOnDisk(root + "\\Forms\\Main.DFM"), "Main.DFM");
    EXPECT_EQ(NameOnDisk(root + "\\Forms\\"), "Forms");
    // A missing entry, or anything under a missing folder, gives an empty name.
    EXPECT_TRUE(NameOnDisk(root + "\\missing").isEmpty());
    EXPECT_TRUE(NameOnDisk(root + "\\missing\\Main.DFM").isEmpty());
}

// Linux's limits (PATH_MAX, NAME_MAX); FilesTest_win.cpp has Windows' own.
TEST(FilesLinuxOnlyTest, CanHoldPathTable)
{
    // A 255-byte name fits Linux's NAME_MAX; at 256 bytes it no longer does.
    EXPECT_TRUE(CanHoldPath("\\tmp\\" + QString(255, u'a')));
    EXPECT_FALSE(CanHoldPath("\\tmp\\" + QString(256, u'a')));
    // A NUL character inside the path is refused.
    EXPECT_FALSE(CanHoldPath(QStringLiteral("\\tmp\\a") + QChar(0) + "b"));
    QString deep = "\\tmp";
    // Each step adds 101 characters, so the loop stops between 4100 and 4200, past PATH_MAX's
    // 4096.
    while (deep.size() < 4100)
        deep += "\\" + QString(100, u'd');
    EXPECT_FALSE(CanHoldPath(deep));
}
