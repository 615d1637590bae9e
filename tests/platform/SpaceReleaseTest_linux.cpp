// Linux: a link goes, never what it names; the space of removed files is
// held only until it is given back - the process holds no descriptor of
// theirs once WaitForReleasedSpace returns, and the file system has the
// space again.
#include "platform/SpaceRelease.h"

#include "platform/Files.h"
#include "testkit/Links.h"
#include "testkit/RandomBytes.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>


using namespace platform;

namespace {

int OpenDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Descriptors of this process naming a deleted file below the folder.
int HeldDeletedFiles(const QString& folder)
{
    int held = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + u'/') && target.endsWith(QStringLiteral(" (deleted)")))
            ++held;
    }
    return held;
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
    const int before = OpenDescriptors();
    for (int i = 0; i < 20; ++i)
        d.Write(QStringLiteral("F%1.dll").arg(i), testkit::RandomBytes(70000, quint32(i)));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(RemoveFileReleasingSpaceLater(d.File(QStringLiteral("F%1.dll").arg(i))));
    EXPECT_TRUE(QDir(d.Path()).isEmpty());
    // Held until the releases are started: the names are gone, the files not yet.
    EXPECT_EQ(HeldDeletedFiles(d.Path()), 20);
    WaitForReleasedSpace();
    EXPECT_EQ(HeldDeletedFiles(d.Path()), 0);
    EXPECT_EQ(OpenDescriptors(), before);
}
