// The flush of a folder's file system: a folder that exists flushes, also
// after writes made by others meanwhile and more than once; a folder that
// could not be opened when the object was made fails every flush, with the
// system's "not found" error, until it is there. (That a write-back error fails the flush is
// shown end to end with the fault points: tests/apps/UpdaterProcessTest.)
#include "platform/FileSystemFlush.h"

#include "platform/Files.h"
#include "platform/OsError.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

TEST(FileSystemFlush, AFolderThatExistsFlushesAndAMissingOneFailsEveryTime)
{
    testkit::TempDir d;
    platform::TFileSystemFlush flush(platform::EnginePath(d.Path()));
    d.Write("written meanwhile.bpl", "content");
    EXPECT_TRUE(flush.Flush());
    EXPECT_TRUE(flush.Flush());

    platform::TFileSystemFlush missing(platform::EnginePath(d.File("no such folder")));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(missing.Flush());
        EXPECT_TRUE(platform::LastOsError().IsNotFound());
    }
    d.Write("no such folder/now there.bpl", "content");
    EXPECT_TRUE(missing.Flush());
}
