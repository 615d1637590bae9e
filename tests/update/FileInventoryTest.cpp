/*
 * Checks the file inventory pieces against fixed expectations: path normalizing by table, the
 * CRC32 routine against zlib's crc32 over many sizes, splits and alignments, file and stream
 * checksums, the file record's comparison and lookup, and file lists built from masks over
 * temporary folders. ZlibCrc gives the reference checksum and Keys gives a list's names in its own
 * order, so the list tests check order as well as content. Tests that change the process-wide
 * UseCRC flag or the working folder put it back from a destructor, so a failed assertion cannot
 * carry the change into later tests.
 */
#include "update/FilesList.h"

#include "platform/PlatformErrors.h"
#include "platform/Files.h"
#include "support/Crc32.h"
#include "testkit/Links.h"
#include "testkit/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include "testkit/RandomBytes.h"

#include <gtest/gtest.h>

#include <zlib.h>


using namespace update;

namespace {

using testkit::RandomBytes;

uint32_t ZlibCrc(const QByteArray& b)
{
    // crc32(0, nullptr, 0) returns zlib's starting value, so the result is the plain CRC-32 of the
    // whole array; the largest array passed is 1 MiB, which fits in uInt.
    return uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

QStringList Keys(const TFilesList& l)
{
    QStringList r;
    for (int i = 0; i < l.Count(); ++i)
        r << l.Strings(i);
    return r;
}

} // namespace

// The inputs are C++ literals, so each doubled backslash is one character: "a\\\\\\b" is a, three
// backslashes, b, and comes out with two. A lone root separator stays, trailing separators go even
// after a drive or share, and forward slashes come out as backslashes.
TEST(NormalizePath, Table)
{
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"BIN/", "BIN"},
        {"\\\\srv\\share\\", "\\\\srv\\share"},
        {"a\\\\\\b", "a\\\\b"},
        {"a//b\\", "a\\b"},
        {"\\", "\\"},
        {"C:\\x\\\\", "C:\\x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizePath(in), out) << in.toStdString();
}

TEST(Crc32, EqualsZlibForEverySizeAndSplit)
{
    // Sizes just below, at and above 16, 64 and 128 bytes reach every length class, and each size
    // gets its own data. The split at a third, for example 333 and 667 bytes of 1000, checks that
    // passing the first result back as the running value continues the same checksum. For size 0
    // both calls cover nothing.
    for (qsizetype size : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 1000, 4096, 65536 + 7, 1 << 20}) {
        const QByteArray data = RandomBytes(size, quint32(size) + 1);
        const uint32_t expected = ZlibCrc(data);
        EXPECT_EQ(support::Crc32(0, data.constData(), size_t(size)), expected) << size;
        const size_t half = size_t(size) / 3;
        const uint32_t part = support::Crc32(0, data.constData(), half);
        EXPECT_EQ(support::Crc32(part, data.constData() + half, size_t(size) - half), expected) << size;
    }
}

TEST(Crc32, EqualsZlibAtEveryAlignment)
{
    const QByteArray data = RandomBytes(4096 + 64, 99);
    // Offsets 0 to 15 move the start across every position within 16 bytes. The buffer is 64 bytes
    // longer than the largest slice, so offset 15 plus 4096 bytes stays inside it.
    for (int offset = 0; offset < 16; ++offset)
        for (qsizetype size : {63, 64, 65, 80, 200, 1021, 4096}) {
            const QByteArray slice = data.mid(offset, size);
            EXPECT_EQ(support::Crc32(0, data.constData() + offset, size_t(size)), ZlibCrc(slice))
                << offset << " " << size;
            // A running value carried in from an earlier block.
            EXPECT_EQ(support::Crc32(0x12345678u, data.constData() + offset, size_t(size)),
                      uint32_t(crc32(0x12345678u, reinterpret_cast<const Bytef*>(slice.constData()), uInt(size))))
                << offset << " " << size;
        }
}

TEST(Crc32, StreamAndFile)
{
    testkit::TempDir d;
    const QByteArray data = RandomBytes(300000, 7);
    const QString f = d.Write("f.bin", data);
    EXPECT_EQ(FileCRC32(f), ZlibCrc(data));
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    // StreamCRC32 must checksum from the start whatever the position is, and must leave the
    // position where it found it.
    buf.seek(123);
    EXPECT_EQ(StreamCRC32(&buf), ZlibCrc(data));
    EXPECT_EQ(buf.pos(), 123);
    EXPECT_EQ(StreamCRC32(nullptr), 0u);
    EXPECT_THROW(FileCRC32(d.File("missing")), errors::EOSError);
}

TEST(FileInfo, EqualsBySizeAndTimeAndCrcOnlyWhenAsked)
{
    // UseCRC is process-wide: back as it was when the test ends.
    const struct TKeepUseCrc {
        bool Saved = TFileInfo::UseCRC;
        ~TKeepUseCrc() { TFileInfo::UseCRC = Saved; }
    } keepUseCrc;
    testkit::TempDir d;
    const QString a = d.Write("a", "same-size-1");
    const QString b = d.Write("b", "same-size-2");
    const QString c = d.Write("c", "other size");
    for (const QString& f : {a, b, c})
        platform::SetLastWriteTime(f, 1600000000500);
    // a and b have the same size and time and differ only in their last character, so only the CRC
    // comparison tells them apart. Asking for it also sets UseCRC.
    EXPECT_TRUE(TFileInfo::CompareFilesEquals(a, b, false));
    EXPECT_FALSE(TFileInfo::UseCRC);
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, b, true));
    EXPECT_TRUE(TFileInfo::UseCRC);
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, c, true));
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, d.File("missing"), false));
    EXPECT_TRUE(TFileInfo::UseCRC) << "a missing file leaves UseCRC alone";
    // A single millisecond of difference in write time is enough to make the records unequal.
    platform::SetLastWriteTime(b, 1600000000501);
    EXPECT_FALSE(TFileInfo::CompareFilesEquals(a, b, false));
    // Empty files give empty records, which compare equal.
    const QString e1 = d.Write("e1", ""), e2 = d.Write("e2", "");
    // e2's time is far from e1's, yet the two still compare equal.
    platform::SetLastWriteTime(e2, 1);
    EXPECT_TRUE(TFileInfo::CompareFilesEquals(e1, e2, true));
    EXPECT_EQ(TFileInfo(e1).FileName(), QString());
}

TEST(FileInfo, LookupIgnoresCaseAndTakesTheLastNonEmptyMatch)
{
    testkit::TempDir d;
    d.Write("Data.TXT", "12345");
    // The lookup name differs from the file on disk only by case. The record reports the name as
    // it is on disk, in FileName and in FullPath.
    const TFileInfo info(platform::EnginePath(d.Path()) + "\\DATA.txt");
    EXPECT_EQ(info.FileName(), "Data.TXT");
    EXPECT_EQ(info.Size(), 5);
    EXPECT_EQ(info.FullPath(), platform::EnginePath(d.Path()) + "\\Data.TXT");
    EXPECT_EQ(info.CRC32(), ZlibCrc("12345"));
    EXPECT_THROW(TFileInfo{QStringLiteral("  ")}, errors::EOSError);
    // Brackets in a name are not a character set.
    d.Write("Lib[1].dll", "123");
    d.Write("Lib1.dll", "1234567");
    // Both spellings find the 3-byte Lib[1].dll and never the 7-byte Lib1.dll. The '?' wildcard
    // below still matches one character, so it finds Lib1.dll.
    for (const char* name : {"Lib[1].dll", "LIB[1].DLL"})
        EXPECT_EQ(TFileInfo(platform::EnginePath(d.Path()) + "\\" + name).Size(), 3) << name;
    EXPECT_EQ(TFileInfo(platform::EnginePath(d.Path()) + "\\lib?.dll").Size(), 7);
}

TEST(FileInfo, AFileDirectlyUnderTheRootKeepsItsFolder)
{
    // The record of "/name" must read "/name" for its CRC, not "name" in the
    // working folder. Nothing is written at the root: the test reads a small
    // file that is there already (and skips when there is none).
    EXPECT_EQ(TFileInfo(QStringLiteral("name"), QStringLiteral("\\"), 1, TDateTime()).FullPath(), "\\name");
    QString native;
    QByteArray content;
    for (const QFileInfo& entry : QDir(QDir::rootPath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        // Links, empty files and files over 1 MiB are passed over, so that the content read here
        // is a small, real file.
        if (entry.isSymLink() || entry.size() == 0 || entry.size() > (1 << 20))
            continue;
        QFile f(entry.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) {
            native = entry.absoluteFilePath();
            content = f.readAll();
            break;
        }
    }
    if (native.isEmpty())
        GTEST_SKIP() << "no small readable file directly under the root folder";
    testkit::TempDir cwd;
    const QString savedCwd = QDir::currentPath();
    struct Restore {
        QString Dir;
        ~Restore() { QDir::setCurrent(Dir); }
    } restore{savedCwd};
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    cwd.Write(native.mid(1), "decoy in the working folder");
    const TFileInfo info(platform::EnginePath(native));
    EXPECT_EQ(info.Path(), "\\");
    EXPECT_EQ(info.FullPath(), platform::EnginePath(native));
    EXPECT_EQ(info.CRC32(), ZlibCrc(content));
}

TEST(FilesList, MasksTable)
{
    testkit::TempDir d;
    // A file "BIN" beside the folder "Bin" exists only where names differ by
    // case; elsewhere the table runs without it.
    const bool caseSensitive = d.CaseSensitive();
    // The file BIN and the folder Bin can only both exist where names differ by case, so BIN is
    // written only there.
    for (const char* f : {"UPDATER.EXE", "MainController.exe", "a.bpl", ".hidden.bpl", "BIN", "bin2/x.dll",
                          "Bin/one.DLL", "Bin/two.txt", "Bin/Deep/three.dll", "Forms/MAIN.DFM", "x.ocx"})
        if (caseSensitive || QByteArray(f) != "BIN")
            d.Write(f, "x");
    const QString root = platform::EnginePath(d.Path());
    struct Case {
        QStringList masks;
        QStringList keys;
    } cases[] = {
        {{"*.bpl"}, {".hidden.bpl", "a.bpl"}},
        {{"BIN\\*.DLL"}, {"BIN", "Bin\\one.DLL"}},
        {{"bin/*.dll/"}, {"BIN", "Bin\\one.DLL"}},
        {{"*\\*.dll"},
         {".hidden.bpl", "a.bpl", "BIN", "bin2\\x.dll", "Bin\\one.DLL", "MainController.exe", "UPDATER.EXE", "x.ocx"}},
        {{"*.EXE", "UPDATER.EXE"}, {"MainController.exe", "UPDATER.EXE", "UPDATER.EXE"}},
        {{"", "forms\\main.dfm"}, {"Forms\\MAIN.DFM"}},
        {{"[a-c].bpl", "?.OCX"}, {"a.bpl", "x.ocx"}},
        {{"Bin\\*\\*.dll"}, {"BIN", "Bin\\Deep\\three.dll", "Bin\\one.DLL", "Bin\\two.txt"}},
    };
    for (Case& c : cases) {
        // Where names ignore case, BIN was never written, so it cannot be expected.
        if (!caseSensitive)
            c.keys.removeAll(QStringLiteral("BIN"));
        TFilesList l;
        EXPECT_TRUE(l.BuildFileList(c.masks, root)) << c.masks.join(',').toStdString();
        EXPECT_EQ(Keys(l), c.keys) << c.masks.join(',').toStdString();
    }
    int index = -1;
    TFilesList l;
    // The root is given with a trailing separator, yet the Path of the found record below has only
    // one separator before Bin.
    ASSERT_TRUE(l.BuildFileList({"*\\*.*"}, root + "\\"));
    // Find ignores case, and the record it points to keeps the spelling found on disk.
    ASSERT_TRUE(l.Find("bin\\ONE.dll", index));
    EXPECT_EQ(l.Data(index)->FileName(), "one.DLL");
    EXPECT_EQ(l.Data(index)->Path(), root + "\\Bin");
}

TEST(FilesList, ResumeRecordsAreNeverListed)
{
    testkit::TempDir root;
    root.Write("a.dll", "a");
    root.Write("a.dll.~res", "record");
    root.Write("b.dll.~RES", "record");
    root.Write("a.dll.~new", "staged");
    TFilesList list;
    // Names ending in .~res, in any case, are left out even when a mask names them, while other
    // temporary endings such as .~new are still listed.
    ASSERT_TRUE(list.BuildFileList({"*.*", "*.~res"}, root.Path()));
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Strings(i);
    EXPECT_EQ(names, (QStringList{"a.dll", "a.dll.~new"}));
}

TEST(FilesList, NoMatchOrMissingRootGivesFalseAndNull)
{
    testkit::TempDir d;
    d.Write("a.txt", "a");
    std::unique_ptr<TFilesList> list;
    // This overload reports no match or a missing root as false and leaves the list empty; only a
    // match allocates it.
    EXPECT_FALSE(TFilesList::BuildFileList({"*.dll"}, d.Path(), list));
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(TFilesList::BuildFileList({"*"}, d.File("missing"), list));
    EXPECT_TRUE(TFilesList::BuildFileList({"*"}, d.Path(), list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 1);
}

// POSIX links (Windows: a privilege; wine's are partial).
TEST(FilesListLinuxOnlyTest, LinksAreNotFollowedOutOfTheRoot)
{
    testkit::TempDir root, outside;
    outside.Write("secret.dll", "s");
    outside.Write("dir/inner.dll", "s");
    root.Write("own.dll", "o");
    root.Write("sub/in.dll", "i");
    auto link = [&](const QString& target, const QString& name) {
        ASSERT_TRUE(testkit::MakeLink(target, root.File(name)));
    };
    link(outside.File("secret.dll"), "leak.dll");
    link(outside.File("dir"), "leakdir");
    link("own.dll", "alias.dll");
    link("sub", "subalias");
    TFilesList l;
    ASSERT_TRUE(l.BuildFileList({"*\\*.dll"}, root.Path()));
    // A link is listed only when its target stays inside the root. leak.dll and leakdir point
    // outside and are left out. alias.dll and subalias are relative links to own.dll and sub, so
    // they are listed, and subalias is descended like a folder.
    EXPECT_EQ(Keys(l), (QStringList{"alias.dll", "own.dll", "sub\\in.dll", "subalias\\in.dll"}));
}
