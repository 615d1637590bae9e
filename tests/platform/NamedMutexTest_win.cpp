// Windows: a named mutex is a kernel mutex of the session, named with a
// scope of the user and of the named-object folder. The traps of the
// system's mutexes: it belongs to a thread and is recursive, and a test of
// it must never take it.
#include "NamedMutexTest.h"

#include "platform/NamedMutex.h"
#include "platform/NamedObjects.h"
#include "platform/PlatformErrors.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::TNamedMutex;
using platformtest::NamedMutexTest;
using TCreateResult = platform::TNamedMutex::TCreateResult;

namespace {

TEST_F(NamedMutexTest, FolderIsTheRuntimeFolderAndAFileInItsPlaceIsRefused)
{
    const QString folder = platform::NamedObjectFolder();
    EXPECT_EQ(QDir::fromNativeSeparators(folder), FRuntime.Path() + "/ClientUpdater/");
    EXPECT_TRUE(QFileInfo(folder).isDir());

    testkit::TempDir other;
    testkit::TScopedEnv runtime("XDG_RUNTIME_DIR", other.Path().toUtf8());
    other.Write("ClientUpdater", "not a folder");
    EXPECT_THROW(platform::NamedObjectFolder(), errors::EOSError);
    TCreateResult result = TCreateResult::Created;
    EXPECT_EQ(TNamedMutex::Create(QStringLiteral("Tesmar Soft Mutex: updater"), &result), nullptr);
    EXPECT_EQ(result, TCreateResult::Failed);
}

// Another thread of this process is refused like another process, although
// the system's mutex would let the holding thread in again; and the holder
// can be tested from any thread.
TEST_F(NamedMutexTest, AnotherThreadIsRefusedAndSeesTheHolder)
{
    const QString name = QStringLiteral("Tesmar Soft Mutex: updater");
    auto held = TNamedMutex::Create(name);
    ASSERT_NE(held, nullptr);
    TCreateResult result = TCreateResult::Created;
    bool heldThere = false;
    std::thread([&] {
        heldThere = TNamedMutex::IsHeld(name);
        auto second = TNamedMutex::Create(name, &result);
        EXPECT_EQ(second, nullptr);
    }).join();
    EXPECT_TRUE(heldThere);
    EXPECT_EQ(result, TCreateResult::AlreadyExists);
    held.reset();
    std::thread([&] {
        auto taken = TNamedMutex::Create(name, &result);
        EXPECT_NE(taken, nullptr);
        EXPECT_FALSE(TNamedMutex::IsHeld(QStringLiteral("Tesmar Soft Mutex: other")));
    }).join();
    EXPECT_EQ(result, TCreateResult::Created);
    EXPECT_FALSE(TNamedMutex::IsHeld(name));
}

// Testing never takes the mutex, so a Create while others test succeeds.
TEST_F(NamedMutexTest, TestingNeverMakesACreateFail)
{
    const QString name = QStringLiteral("Tesmar Soft Mutex: updater");
    std::atomic<bool> stop{false};
    std::thread tester([&] {
        while (!stop)
            TNamedMutex::IsHeld(name);
    });
    for (int i = 0; i < 200; ++i) {
        TCreateResult result = TCreateResult::Failed;
        auto held = TNamedMutex::Create(name, &result);
        EXPECT_EQ(result, TCreateResult::Created) << i;
    }
    stop = true;
    tester.join();
}

} // namespace
