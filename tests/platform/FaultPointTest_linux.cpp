// Linux: the kill is SIGKILL.
#include "FaultPointTest.h"

#include <csignal>

using faultpointtest::RenameFiveTimes;

TEST_F(FaultPointTest, KillsAtTheNthStepOfTheCountedKind)
{
    EXPECT_EXIT(RenameFiveTimes(Folder, "3", "rename"), testing::KilledBySignal(SIGKILL), "");
    // Two renames were done; the third was never reached.
    EXPECT_EQ(d.Read("trace"), QByteArray("1 rename\n2 rename\n3 rename\n"));
    EXPECT_TRUE(QFile::exists(d.File("f2")));
    EXPECT_FALSE(QFile::exists(d.File("f3")));
}
