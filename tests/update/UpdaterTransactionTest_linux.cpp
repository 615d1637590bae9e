// The forced deletion against a file of another owner: owners and the
// capabilities that override them are Linux's.
#include "update/UpdaterTransaction.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "platform/Files.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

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
