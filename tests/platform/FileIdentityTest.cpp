// The file identity on real files: stable while nothing changes, and told
// apart from the same name, size and last-write time after a change.
#include "platform/FileIdentity.h"

#include "platform/Files.h"
#include "testkit/FileClockTick.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

TEST(FileIdentity, StableWhileNothingChanges)
{
    testkit::TempDir d;
    const QString path = d.Write("a.dll", "content");
    const std::optional<TFileIdentity> first = FileIdentityOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Size, 7);
    EXPECT_NE(first->FileId, 0u);
    // WriteTimeNs is in UTC nanoseconds: divided by 1000000 and turned into local milliseconds, it
    // must equal what GetLastWriteTime reports, so both functions read the same clock.
    EXPECT_EQ(*GetLastWriteTime(path), UtcMsToLocalMs(first->WriteTimeNs / 1000000));
    // Waiting first for the file clock to move past the change time means an equal identity
    // afterwards cannot come from too little time having passed for a change to show.
    testkit::WaitForFileClockTick(d.Path(), first->ChangeTimeNs);
    EXPECT_EQ(d.Read("a.dll"), "content"); // reading changes nothing
    EXPECT_EQ(FileIdentityOf(path), first);
}

TEST(FileIdentity, MissingIsNoneAndAFolderHasOne)
{
    testkit::TempDir d;
    // A missing path gives no identity at all, while a folder gives one whose FileId differs from
    // that of a file made inside it.
    EXPECT_FALSE(FileIdentityOf(d.File("missing")));
    const std::optional<TFileIdentity> folder = FileIdentityOf(d.Path());
    ASSERT_TRUE(folder);
    EXPECT_NE(folder->FileId, FileIdentityOf(d.Write("f", "x"))->FileId);
}

// A change that keeps the name, the size and the last-write time still
// gives another identity.
TEST(FileIdentity, AChangeKeepingSizeAndWriteTimeIsSeen)
{
    // Each case names a change and the step that makes it, given the folder and the path of the
    // file.
    struct TCase {
        const char* Name;
        std::function<void(const testkit::TempDir&, const QString&)> Change;
    };
    const TCase cases[] = {
        {"content rewritten, time restored",
         [](const testkit::TempDir& d, const QString& path) {
             // Rewriting with "CONTENT" keeps the size at 7 bytes, and setting back the time read
             // before keeps the last-write time too.
             const LocalMs time = *GetLastWriteTime(path);
             d.Write("a.dll", "CONTENT");
             SetLastWriteTime(path, time);
         }},
        {"replaced by a renamed file of the same size and time",
         [](const testkit::TempDir& d, const QString& path) {
             // Another file with the same size and time is renamed over the name, so the same name
             // now leads to a different file.
             const QString other = d.Write("other", "CONTENT");
             SetLastWriteTime(other, *GetLastWriteTime(path));
             ASSERT_TRUE(RenameReplacing(other, path));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testkit::TempDir d;
        const QString path = d.Write("a.dll", "content");
        // With the time a minute back, a new write's own time differs from it, so the equal
        // WriteTimeNs below comes from the restore and not from both writes falling in one clock
        // tick.
        SetLastWriteTime(path, *GetLastWriteTime(path) - 60000);
        const std::optional<TFileIdentity> before = FileIdentityOf(path);
        ASSERT_TRUE(before);
        // The wait lets the change get a later ChangeTimeNs, which the last check requires.
        testkit::WaitForFileClockTick(d.Path(), before->ChangeTimeNs);
        c.Change(d, path);
        const std::optional<TFileIdentity> after = FileIdentityOf(path);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->Size, before->Size);
        EXPECT_EQ(after->WriteTimeNs, before->WriteTimeNs);
        // With size and write time equal, only the other fields can tell the two apart, and the
        // change time must have moved forward.
        EXPECT_NE(after, before);
        EXPECT_GT(after->ChangeTimeNs, before->ChangeTimeNs);
    }
}
