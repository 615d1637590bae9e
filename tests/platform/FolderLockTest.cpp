// The folder lock: one holder at a time, also between two objects of one
// process (as between two processes); freed by Release and by the holder's
// destruction; made when missing and left in place; a link at its name is
// never followed. That a killed process frees it is shown by the crash
// harness (tests/apps/CrashSafetyTest.cpp), whose every next start takes it.
#include "platform/FolderLock.h"

#include "platform/Files.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(FolderLock, OneHolderAtATime)
{
    testkit::TempDir d;
    const QString file = platform::EnginePath(d.File("update.~lck"));
    platform::TFolderLock first;
    ASSERT_TRUE(first.TryAcquire(file));
    EXPECT_TRUE(first.Held());
    EXPECT_TRUE(QFileInfo(d.File("update.~lck")).isFile());
    {
        platform::TFolderLock second;
        EXPECT_FALSE(second.TryAcquire(file));
        EXPECT_TRUE(second.Busy());
        EXPECT_FALSE(second.Held());
        first.Release();
        EXPECT_FALSE(first.Held());
        EXPECT_TRUE(second.TryAcquire(file));
        EXPECT_FALSE(first.TryAcquire(file));
        EXPECT_TRUE(first.Busy());
    }
    EXPECT_TRUE(first.TryAcquire(file)) << "a holder that goes frees the lock";
    EXPECT_TRUE(QFileInfo(d.File("update.~lck")).isFile()) << "the file stays";
}

// POSIX links (Windows: a privilege; wine's are partial).
TEST(FolderLockLinuxOnlyTest, ALinkAtItsNameIsNotFollowed)
{
    testkit::TempDir d;
    d.Write("target", "not a lock file");
    ASSERT_TRUE(QFile::link(d.File("target"), d.File("update.~lck")));
    platform::TFolderLock lock;
    EXPECT_FALSE(lock.TryAcquire(platform::EnginePath(d.File("update.~lck"))));
    EXPECT_FALSE(lock.Busy());
    EXPECT_EQ(d.Read("target"), "not a lock file");
}
