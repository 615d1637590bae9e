/*
 * With no kill point, the child completes all five renames, tracing each on its own line.
 */
#include "FaultPointTest.h"

using faultpointtest::RenameFiveTimes;

TEST_F(FaultPointTest, WithoutAKillPointOnlyTraces)
{
    EXPECT_EXIT(RenameFiveTimes(Folder, "0", ""), testing::ExitedWithCode(0), "");
    EXPECT_EQ(d.Read("trace").count('\n'), 5);
    EXPECT_TRUE(QFile::exists(d.File("f5")));
}
