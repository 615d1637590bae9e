// The fixture of the fault point tests: a folder of renames shared by the
// parent and its death-test child, and the renames the child does.
#pragma once

#include "platform/FaultPoint.h"

#include "platform/Files.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace faultpointtest {

// The death-test child re-executes the test binary and so runs the test
// body again: it finds the parent's folder in this variable.
inline constexpr const char* kFolderVariable = "FAULT_POINT_TEST_FOLDER";

inline QString SharedFolder(const testkit::TempDir& own)
{
    return qEnvironmentVariableIsSet(kFolderVariable) ? qEnvironmentVariable(kFolderVariable) : own.Path();
}

// Runs in the child, which reads the plan from the variables set here.
inline void RenameFiveTimes(const QString& folder, const char* killAt, const char* kinds)
{
    qputenv("UPDATER_FAULT_KILL_AT", killAt);
    qputenv("UPDATER_FAULT_STEPS", kinds);
    qputenv("UPDATER_FAULT_TRACE", (folder + "/trace").toLocal8Bit());
    for (int i = 0; i < 5; ++i)
        platform::RenameNoReplace(folder + QStringLiteral("/f%1").arg(i), folder + QStringLiteral("/f%1").arg(i + 1));
    std::exit(0);
}

} // namespace faultpointtest

// The folder of the renames, shared by the parent and its death-test child.
class FaultPointTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::FaultPointsBuilt())
            GTEST_SKIP() << "built without UPDATER_FAULT_POINTS";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (Folder == d.Path())
            d.Write("f0", "x");
    }

    testkit::TempDir d;
    const QString Folder = faultpointtest::SharedFolder(d);
    const testkit::TScopedEnv Shared{faultpointtest::kFolderVariable, Folder.toLocal8Bit()};
};
