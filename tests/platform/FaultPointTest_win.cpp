// Windows: the kill is TerminateProcess with the exit code 0xC0DEDEAD.
#include "FaultPointTest.h"

using faultpointtest::RenameFiveTimes;

namespace {

constexpr unsigned kFaultKillExitCode = 0xC0DEDEAD;

} // namespace

TEST_F(FaultPointTest, KillsAtTheNthStepOfTheCountedKind)
{
    EXPECT_EXIT(RenameFiveTimes(Folder, "3", "rename"), testing::ExitedWithCode(int(kFaultKillExitCode)), "");
    // Two renames were done; the third was never reached.
    EXPECT_EQ(d.Read("trace"), QByteArray("1 rename\n2 rename\n3 rename\n"));
    EXPECT_TRUE(QFile::exists(d.File("f2")));
    EXPECT_FALSE(QFile::exists(d.File("f3")));
}
