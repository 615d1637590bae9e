/*
 * Tests the start-up log. The fixture points the data-home variable at a temporary folder, fixes
 * the clock and calls InitBootLog, which must create the ClientLog folder. The tests then check
 * that lines are stamped and appended, that a rewrite flag empties the file first, that the file
 * name follows the log prefix, that write failures are swallowed, and that logged exceptions carry
 * a class name.
 */
#include "support/BootLog.h"

#include "errors/ENError.h"
#include "support/ProcessSettings.h"
#include "testkit/DataHome.h"
#include "testkit/FixedClock.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using support::DateTime;

// Points the application-data folder at a fresh temporary folder.
class BootLogTest : public ::testing::Test {
protected:
    // SetUp runs after every member below is built, so InitBootLog already sees the redirected
    // data folder and the fixed clock.
    void SetUp() override { support::InitBootLog(); }
    QString LogFolder() const { return FDir.File(QStringLiteral("data/ClientUpdater/ClientLog/")); }
    QByteArray ReadLog(const QString& name) const
    {
        return FDir.Read(QStringLiteral("data/ClientUpdater/ClientLog/") + name);
    }

    // Members are built in declaration order: FDir must come before FDataHome, whose value is a
    // path inside it.
    testkit::TempDir FDir;
    const testkit::TScopedEnv FDataHome{testkit::kDataHomeVariable, FDir.File(QStringLiteral("data")).toUtf8()};
    const testkit::TScopedProcessSettings FSettings;
    // The 450 ms never shows in the log, because stamps go only to whole seconds.
    testkit::FixedClock FClock{DateTime::FromComponents(2025, 10, 7, 14, 3, 59, 450)};
};

TEST_F(BootLogTest, FolderIsCreatedAndLinesAreAppended)
{
    EXPECT_TRUE(QFileInfo(LogFolder()).isDir());
    EXPECT_EQ(support::BootLogFolder(), LogFolder());
    support::WriteBootLog(QStringLiteral("Updater is starting.."));
    // A moment at exact midnight is stamped with the date alone, as the second expected line
    // shows.
    FClock.Set(DateTime::FromComponents(2025, 10, 8));
    support::WriteBootLog(QStringLiteral("Копируется файл: a.dll"));
    EXPECT_EQ(ReadLog(QStringLiteral("ZuvBoot.log")),
              QByteArray("07.10.2025 14:03:59 Updater is starting..\r\n")
                  + QStringLiteral("08.10.2025 Копируется файл: a.dll\r\n").toUtf8());

    // The second argument true makes the file start over, so only this line is left.
    support::WriteBootLog(QStringLiteral("fresh"), true);
    EXPECT_EQ(ReadLog(QStringLiteral("ZuvBoot.log")), QByteArray("08.10.2025 fresh\r\n"));
}

TEST_F(BootLogTest, FileNameFollowsTheLogPrefix)
{
    struct Case {
        const char* prefix;
        const char* file;
    };
    // An empty prefix drops the underscore as well, giving the plain ZuvBoot.log name.
    const Case cases[] = {{"A", "ZuvBoot_A.log"}, {"", "ZuvBoot.log"}, {"P_R", "ZuvBoot_P_R.log"}};
    for (const Case& c : cases) {
        support::SetLogPrefix(QString::fromUtf8(c.prefix));
        EXPECT_EQ(support::BootLogFileName(), LogFolder() + QString::fromUtf8(c.file));
        support::WriteBootLog(QString::fromUtf8(c.file));
        EXPECT_EQ(ReadLog(QString::fromUtf8(c.file)), QByteArray("07.10.2025 14:03:59 ") + c.file + "\r\n");
    }
}

TEST_F(BootLogTest, UnwritableLogLosesTheLineQuietly)
{
    // A folder in place of the file cannot be opened for writing, even by root.
    ASSERT_TRUE(QDir().mkpath(LogFolder() + QStringLiteral("ZuvBoot.log")));
    // WriteBootLog and LogException both fail here without raising anything.
    EXPECT_NO_THROW(support::WriteBootLog(QStringLiteral("lost")));
    EXPECT_NO_THROW(support::LogException(errors::ENError(QStringLiteral("x"), -1)));

    // The folder vanished after start-up: nothing is written, nothing raised.
    ASSERT_TRUE(QDir(FDir.File(QStringLiteral("data"))).removeRecursively());
    EXPECT_NO_THROW(support::WriteBootLog(QStringLiteral("lost too")));
    // Writing does not make the folder again once it has gone.
    EXPECT_FALSE(QFileInfo::exists(LogFolder()));
}

TEST_F(BootLogTest, LogExceptionWritesClassNameAndMessage)
{
    support::LogException(errors::ENError(QStringLiteral("x"), -1));
    support::LogException(errors::ENError(QStringLiteral("Не найден файл параметров \"a.ini\""), -1));
    support::LogException(std::runtime_error("boom"));
    // Each line holds the exception's class name, a colon and its message, for both the project's
    // ENError and a standard library exception.
    EXPECT_EQ(QString::fromUtf8(ReadLog(QStringLiteral("ZuvBoot.log"))),
              QStringLiteral("07.10.2025 14:03:59 ENError: x\r\n"
                             "07.10.2025 14:03:59 ENError: Не найден файл параметров \"a.ini\"\r\n"
                             "07.10.2025 14:03:59 std::runtime_error: boom\r\n"));
}

} // namespace
