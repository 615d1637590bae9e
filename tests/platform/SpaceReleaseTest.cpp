// Removing a file whose space is given back later: the name is gone at the
// return whatever the file holds, a folder or a missing name is refused as
// by RemoveFile, and more files than may wait at a time all go (the rest
// released at once); WaitForReleasedSpace then has nothing left.
#include "platform/SpaceRelease.h"

#include "platform/Files.h"
#include "platform/OsError.h"
#include "testkit/RandomBytes.h"
#include "testkit/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace platform;

TEST(SpaceRelease, TheNameIsGoneAtTheReturnAndFoldersOrMissingNamesAreRefused)
{
    testkit::TempDir d;
    struct Case {
        const char* name;
        qsizetype size;
    } cases[] = {{"empty.bpl", 0}, {"small.bpl", 10}, {"large.bpl", 3 * 1024 * 1024 + 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = d.Write(c.name, testkit::RandomBytes(c.size, quint32(c.size)));
        EXPECT_TRUE(RemoveFileReleasingSpaceLater(path));
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(FileAttributesOf(path).has_value());
    }
    ASSERT_TRUE(QDir().mkdir(d.File("folder")));
    EXPECT_FALSE(RemoveFileReleasingSpaceLater(d.File("folder")));
    EXPECT_TRUE(DirectoryExists(d.File("folder")));
    EXPECT_FALSE(RemoveFileReleasingSpaceLater(d.File("missing")));
    EXPECT_TRUE(LastOsError().IsNotFound());
    WaitForReleasedSpace();
    // A name of the same spelling can be taken again at once.
    d.Write("large.bpl", "new");
    EXPECT_EQ(d.Read("large.bpl"), "new");
}

TEST(SpaceRelease, MoreFilesThanMayWaitAllGo)
{
    testkit::TempDir d;
    QStringList paths;
    for (int i = 0; i < 300; ++i)
        paths << d.Write(QStringLiteral("F%1.dll").arg(i), testkit::RandomBytes(5000, quint32(i)));
    for (const QString& path : paths)
        EXPECT_TRUE(RemoveFileReleasingSpaceLater(path));
    StartReleasingSpace();
    WaitForReleasedSpace();
    EXPECT_TRUE(QDir(d.Path()).isEmpty());
}
