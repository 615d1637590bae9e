// The forced deletion against a file of another owner: owners and the
// capabilities that override them are Linux's. The commit's old copies,
// whose space is given back after it: removed files still open are seen
// in /proc.
#include "update/UpdaterTransaction.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "platform/Files.h"
#include "testkit/HeldDescriptors_linux.h"
#include "testkit/RandomBytes.h"
#include "testkit/ScopedUpdaterTransaction.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace update;
using T = TUpdaterTransaction;

namespace {

// Runs `action` on a thread of its own whose effective capabilities lack
// CAP_FOWNER: like a user who does not own the files it meets. Capabilities
// belong to the thread, so the rest of the process keeps them.
void WithoutOwnerRights(const std::function<void()>& action)
{
    std::thread t([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        data[0].effective &= ~(1u << CAP_FOWNER);
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        action();
    });
    t.join();
}

} // namespace

// The commit removes each old copy's name and starts giving their space
// back on its own: soon no old copy is held open.
TEST(TransactionLinuxOnlyTest, TheOldCopiesAreLetGoAfterTheCommit)
{
    testkit::TempDir d;
    const testkit::TScopedUpdaterTransaction transaction;
    T::Instance()->SetJournalFolder(platform::EnginePath(d.Path())); // as the engines commit
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("F%1.bpl").arg(i);
        d.Write(name + ".~del", testkit::RandomBytes(70000, quint32(i)));
        T::GlobalAddChange(platform::EnginePath(d.File(name + ".~del")), update::actDelete);
        d.Write(name + ".~new", "new");
        T::GlobalAddChange(platform::EnginePath(d.File(name + ".~new")), update::actCopy);
    }
    T::GlobalCommitChanges();
    const QStringList left = QDir(d.Path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), 30);
    for (const QString& name : left)
        EXPECT_TRUE(name.endsWith(QStringLiteral(".bpl"))) << name.toStdString();
    // The commit started the release itself: nobody waits for it here. The
    // bound only turns a release that never comes into a failure.
    for (int i = 0; i < 12000 && testkit::HeldDescriptors(d.Path()) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testkit::HeldDescriptors(d.Path()), 0);
}

// File owners and capabilities are Linux's.
TEST(DeleteFileForcedLinuxOnlyTest, DeletesAFileOfAnotherOwnerWhenTheFolderAllows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a file to another user";
    testkit::TempDir d;
    const QString f = d.Write("foreign", "x");
    const QByteArray native = QFile::encodeName(f);
    ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(native.constData(), 0444), 0);
    bool raised = false;
    WithoutOwnerRights([&] {
        ASSERT_NE(::chmod(native.constData(), 0644), 0) << "the mode must be out of reach";
        try {
            T::DeleteFileForced(platform::EnginePath(f));
        } catch (const errors::EOSError&) {
            raised = true;
        }
    });
    EXPECT_FALSE(raised);
    EXPECT_FALSE(platform::FileAttributesOf(f));
}
