// Linux: a link goes, never what it names; on a file system that keeps a
// removed, still open file under no name (ext2/3/4, XFS, Btrfs, F2FS,
// tmpfs) the removed files are held until their space is given back, and
// the process holds no descriptor of theirs once WaitForReleasedSpace
// returns; on any other the files go at once.
#include "platform/SpaceRelease.h"

#include "platform/Files.h"
#include "testkit/HeldDescriptors_linux.h"
#include "testkit/Links.h"
#include "testkit/RandomBytes.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace platform;

namespace {

bool KeepsRemovedFiles(const QString& folder)
{
    const QByteArray type = QStorageInfo(folder).fileSystemType();
    for (const char* kept : {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "tmpfs"})
        if (type == kept)
            return true;
    return false;
}

} // namespace

TEST(SpaceRelease, ALinkGoesNeverWhatItNames)
{
    testkit::TempDir d;
    d.Write("file.bpl", "content");
    ASSERT_TRUE(testkit::MakeLink(d.File("file.bpl"), d.File("link.bpl")));
    EXPECT_TRUE(RemoveFileReleasingSpaceLater(d.File("link.bpl")));
    WaitForReleasedSpace();
    EXPECT_FALSE(FileAttributesOf(d.File("link.bpl")).has_value());
    EXPECT_EQ(d.Read("file.bpl"), "content");
}

TEST(SpaceRelease, TheSpaceIsHeldUntilItIsGivenBack)
{
    testkit::TempDir d;
    for (int i = 0; i < 20; ++i)
        d.Write(QStringLiteral("F%1.dll").arg(i), testkit::RandomBytes(70000, quint32(i)));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(RemoveFileReleasingSpaceLater(d.File(QStringLiteral("F%1.dll").arg(i))));
    EXPECT_TRUE(QDir(d.Path()).isEmpty());
    // Held until the releases are started: the names are gone, the files
    // not yet.
    SCOPED_TRACE(QStorageInfo(d.Path()).fileSystemType().constData());
    EXPECT_EQ(testkit::HeldDescriptors(d.Path(), true), KeepsRemovedFiles(d.Path()) ? 20 : 0);
    WaitForReleasedSpace();
    EXPECT_EQ(testkit::HeldDescriptors(d.Path()), 0);
}
