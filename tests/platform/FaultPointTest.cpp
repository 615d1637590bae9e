#include "platform/FaultPoint.h"

#include "platform/Files.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace platform;

namespace {

// The death-test child re-executes the test binary and so runs the test
// body again: it finds the parent's folder in this variable.
constexpr const char* kFolderVariable = "FAULT_POINT_TEST_FOLDER";

QString SharedFolder(const testkit::TempDir& own)
{
    return qEnvironmentVariableIsSet(kFolderVariable) ? qEnvironmentVariable(kFolderVariable) : own.Path();
}

// Runs in the child, which reads the plan from the variables set here.
void RenameFiveTimes(const QString& folder, const char* killAt, const char* kinds)
{
    ::setenv("UPDATER_FAULT_KILL_AT", killAt, 1);
    ::setenv("UPDATER_FAULT_STEPS", kinds, 1);
    ::setenv("UPDATER_FAULT_TRACE", (folder + "/trace").toLocal8Bit().constData(), 1);
    for (int i = 0; i < 5; ++i)
        RenameNoReplace(folder + QStringLiteral("/f%1").arg(i), folder + QStringLiteral("/f%1").arg(i + 1));
    std::exit(0);
}

} // namespace

// The folder of the renames, shared by the parent and its death-test child.
class FaultPointTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!FaultPointsBuilt())
            GTEST_SKIP() << "built without UPDATER_FAULT_POINTS";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (Folder == d.Path())
            d.Write("f0", "x");
    }

    testkit::TempDir d;
    const QString Folder = SharedFolder(d);
    const testkit::TScopedEnv Shared{kFolderVariable, Folder.toLocal8Bit()};
};

TEST_F(FaultPointTest, KillsAtTheNthStepOfTheCountedKind)
{
    EXPECT_EXIT(RenameFiveTimes(Folder, "3", "rename"), testing::KilledBySignal(SIGKILL), "");
    // Two renames were done; the third was never reached.
    EXPECT_EQ(d.Read("trace"), QByteArray("1 rename\n2 rename\n3 rename\n"));
    EXPECT_TRUE(QFile::exists(d.File("f2")));
    EXPECT_FALSE(QFile::exists(d.File("f3")));
}

TEST_F(FaultPointTest, WithoutAKillPointOnlyTraces)
{
    EXPECT_EXIT(RenameFiveTimes(Folder, "0", ""), testing::ExitedWithCode(0), "");
    EXPECT_EQ(d.Read("trace").count('\n'), 5);
    EXPECT_TRUE(QFile::exists(d.File("f5")));
}
