// The file layer's Windows side: the kept attributes are the file
// attributes read-only, hidden, system and archive; a file with a second
// hard link is not taken up again; a read-only file does not keep a new
// file or a removal from its name.
#include "platform/Files.h"

#include "platform/OsError.h"
#include "platform/SoleFile.h"
#include "testkit/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <windows.h>

using namespace platform;

namespace {

std::wstring Wide(const QString& path) { return EnginePath(path).toStdWString(); }

DWORD AttributesOf(const QString& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

} // namespace

TEST(FilesWin, KeptAttributesAreTheFileAttributesAndTravel)
{
    testkit::TempDir d;
    const DWORD sets[] = {
        FILE_ATTRIBUTE_ARCHIVE,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
    };
    for (const DWORD set : sets) {
        SCOPED_TRACE(set);
        const QString src = d.Write("src.bin", "content");
        ASSERT_TRUE(KeepAttributes(src, TKeptAttributes(set)));
        EXPECT_EQ(KeptAttributesOf(src), TKeptAttributes(set));
        EXPECT_EQ(AttributesOf(src) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), set & ~DWORD(FILE_ATTRIBUTE_ARCHIVE));
        const auto attributes = FileAttributesOf(src);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->Hidden, (set & FILE_ATTRIBUTE_HIDDEN) != 0);
        EXPECT_EQ(attributes->ReadOnly, (set & FILE_ATTRIBUTE_READONLY) != 0);
        // A copy, and a new file given them, have them too.
        CopyFileKeepingTime(src, d.File("copy.bin"));
        EXPECT_EQ(KeptAttributesOf(d.File("copy.bin")), TKeptAttributes(set));
        {
            TNewFile f(d.File("new.bin"));
            f.Write("x", 1);
            f.SetAttributes(TKeptAttributes(set));
            f.Write("y", 1); // still writable through the open file
            f.Close();
        }
        EXPECT_EQ(KeptAttributesOf(d.File("new.bin")), TKeptAttributes(set));
        EXPECT_EQ(d.Read("new.bin"), "xy");
        for (const char* name : {"src.bin", "copy.bin", "new.bin"})
            ASSERT_TRUE(KeepAttributes(d.File(name), TKeptAttributes(FILE_ATTRIBUTE_ARCHIVE)));
    }
}

// Programs and documents alike: Windows starts a program by its name.
TEST(FilesWin, NewFileAttributesAreTheSameForEveryContent)
{
    const QByteArray heads[] = {"MZ\x90", "#!/bin/sh", QByteArray("\x7f" "ELF", 4), "plain", ""};
    for (const QByteArray& head : heads)
        EXPECT_EQ(NewFileAttributes(head.constData(), size_t(head.size())), TKeptAttributes(FILE_ATTRIBUTE_ARCHIVE))
            << head.toStdString();
}

TEST(FilesWin, ReopenTakesOnlyAFileOfItsOwn)
{
    testkit::TempDir d;
    {
        TNewFile f(d.File("staged"));
        f.Write("abcdef", 6);
    }
    {
        auto again = TNewFile::Reopen(d.File("staged"), 3);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Size(), 3);
        again->Write("XY", 2);
    }
    EXPECT_EQ(d.Read("staged"), "abcXY");
    // A second name for the same content.
    ASSERT_TRUE(::CreateHardLinkW(Wide(d.File("second")).c_str(), Wide(d.File("staged")).c_str(), nullptr));
    EXPECT_FALSE(IsSoleFile(d.File("staged")));
    EXPECT_EQ(TNewFile::Reopen(d.File("staged"), 0), nullptr);
    EXPECT_EQ(d.Read("second"), "abcXY");
    ASSERT_TRUE(RemoveFile(d.File("second")));
    EXPECT_TRUE(IsSoleFile(d.File("staged")));
    // Nothing, or a folder, at the name.
    EXPECT_EQ(TNewFile::Reopen(d.File("missing"), 0), nullptr);
    ASSERT_TRUE(QDir().mkdir(d.File("folder")));
    EXPECT_EQ(TNewFile::Reopen(d.File("folder"), 0), nullptr);
}

TEST(FilesWin, AReadOnlyFileGivesWayToANewFileAndToRemoval)
{
    testkit::TempDir d;
    const QString f = d.Write("ro", "old");
    ASSERT_TRUE(SetReadOnly(f));
    {
        TNewFile created(f);
        created.Write("new", 3);
    }
    EXPECT_EQ(d.Read("ro"), "new");
    EXPECT_FALSE(FileAttributesOf(f)->ReadOnly);
    ASSERT_TRUE(SetReadOnly(f));
    EXPECT_TRUE(RemoveFile(f));
    EXPECT_EQ(AttributesOf(f), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(LastOsError().IsNotFound() || ::GetLastError() == ERROR_FILE_NOT_FOUND);
}

// A rename that would replace fails with the system's "already exists",
// whatever the target is; a path beyond MAX_PATH is refused.
TEST(FilesWin, RenameNoReplaceAndPathLimitsTable)
{
    testkit::TempDir d;
    d.Write("a", "A");
    d.Write("b", "B");
    ASSERT_TRUE(QDir().mkdir(d.File("dir")));
    for (const char* target : {"b", "dir"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(RenameNoReplace(d.File("a"), d.File(target)));
        EXPECT_TRUE(LastOsError().IsAlreadyExists()) << LastOsError().Text().toStdString();
    }
    EXPECT_EQ(d.Read("a"), "A");
    EXPECT_TRUE(CanHoldPath("C:\\" + QString(255, u'a')));
    EXPECT_FALSE(CanHoldPath("C:\\" + QString(256, u'a')));
    EXPECT_FALSE(CanHoldPath("C:\\" + QString(200, u'a') + "\\" + QString(60, u'b')));
    EXPECT_TRUE(CanHoldPath("\\\\?\\C:\\" + QString(200, u'a') + "\\" + QString(60, u'b')));
}

// Names ignore case here: the entry's own spelling is told whatever the
// path's.
TEST(FilesWin, NameOnDiskIsTheEntrysOwnSpelling)
{
    testkit::TempDir d;
    d.Write("Forms/Main.DFM", "m");
    const QString root = EnginePath(d.Path());
    EXPECT_EQ(NameOnDisk(root + "\\FORMS\\main.dfm"), "Main.DFM");
    EXPECT_EQ(NameOnDisk(root + "\\forms"), "Forms");
    EXPECT_TRUE(NameOnDisk(root + "\\Forms\\M*.DFM").isEmpty());
}
