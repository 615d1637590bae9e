/*
 * Checks the named mutex on every platform: how names turn into file names, one holder at a time
 * within this process, and that the lock of a killed holder is free again. The NamedMutexTest
 * fixture gives each test its own named-object folder. The cross-process test starts this same
 * executable as a child, filtered to the disabled Hold test. It waits for the child's HELD line
 * before probing the lock.
 */
#include "NamedMutexTest.h"

#include "platform/NamedMutex.h"
#include "platform/NamedObjects.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using platform::TNamedMutex;
using platformtest::NamedMutexTest;
using TCreateResult = platform::TNamedMutex::TCreateResult;

namespace {

TEST(NamedObjects, NamesBecomeSafeDistinctFileNames)
{
    struct Case {
        const char* name;
        const char* file;
    };
    // Each name is percent-encoded so that separators, dots, spaces and the UTF-8 bytes of
    // non-ASCII text cannot form a path. '%' itself becomes %25, so "a%20b" cannot clash with "a
    // b".
    const Case cases[] = {
        {"Tesmar Soft Mutex: updater", "Tesmar%20Soft%20Mutex%3A%20updater"},
        {"Tesmar Soft Mutex: ClientUpdater_", "Tesmar%20Soft%20Mutex%3A%20ClientUpdater_"},
        {"../x/..", "%2E%2E%2Fx%2F%2E%2E"},
        {"a%20b", "a%2520b"},
        {"Я", "%D0%AF"},
        {"", "~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::NamedObjectFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;

    // The prefix is 33 characters, or 41 once its spaces and colon are encoded, so with 100 more
    // it would be 141 long. The file name is held to 57, yet two names that differ only in their
    // last character still map to different files.
    const QString longA = QStringLiteral("Tesmar Soft Mutex: ClientUpdater_") + QString(100, u'a');
    const QString longB = QStringLiteral("Tesmar Soft Mutex: ClientUpdater_") + QString(99, u'a') + u'b';
    const QString fileA = platform::NamedObjectFileName(longA);
    EXPECT_EQ(fileA.size(), 57);
    EXPECT_NE(fileA, platform::NamedObjectFileName(longB));
}

TEST_F(NamedMutexTest, SecondHolderInThisProcessIsRefusedUntilTheFirstReleases)
{
    const QString name = QStringLiteral("Tesmar Soft Mutex: updater");
    EXPECT_FALSE(TNamedMutex::IsHeld(name));
    TCreateResult result;
    auto first = TNamedMutex::Create(name, &result);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(result, TCreateResult::Created);
    EXPECT_TRUE(TNamedMutex::IsHeld(name));
    // Testing does not take the lock.
    EXPECT_TRUE(TNamedMutex::IsHeld(name));

    // A second Create from this same process fails with AlreadyExists; being the same process does
    // not let it in.
    EXPECT_EQ(TNamedMutex::Create(name, &result), nullptr);
    EXPECT_EQ(result, TCreateResult::AlreadyExists);
    EXPECT_FALSE(TNamedMutex::IsHeld(QStringLiteral("Tesmar Soft Mutex: other")));

    first.reset();
    EXPECT_FALSE(TNamedMutex::IsHeld(name));
    EXPECT_NE(TNamedMutex::Create(name, &result), nullptr);
}

// A child process (this executable, filtered to the helper below) holds the
// mutex: this process is refused; once the child is killed the kernel frees
// the lock.
TEST_F(NamedMutexTest, LockOfAKilledProcessIsFreeAgain)
{
    const QString name = QStringLiteral("Tesmar Soft Mutex: updater");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NAMED_MUTEX_NAME", name);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=NamedMutexChild.DISABLED_Hold"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    // Polls in 200 ms steps until the child prints HELD or exits. A child that exits first fails
    // the next assertion, which shows its output.
    while (!out.contains("HELD") && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("HELD")) << out.toStdString();

    EXPECT_TRUE(TNamedMutex::IsHeld(name));
    TCreateResult result;
    EXPECT_EQ(TNamedMutex::Create(name, &result), nullptr);
    EXPECT_EQ(result, TCreateResult::AlreadyExists);

    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(TNamedMutex::IsHeld(name));
    EXPECT_NE(TNamedMutex::Create(name, &result), nullptr);
    EXPECT_EQ(result, TCreateResult::Created);
}

// Run only as the child of the test above: holds the mutex until killed.
TEST(NamedMutexChild, DISABLED_Hold)
{
    auto mutex = TNamedMutex::Create(qEnvironmentVariable("NAMED_MUTEX_NAME"));
    ASSERT_NE(mutex, nullptr);
    std::fputs("HELD\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
}

} // namespace
