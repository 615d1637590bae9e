// Linux: a named-object folder that others may write to is refused, so the
// updater's mutex cannot be made; the boot log carries the system's reason.
#include "platform/OsError.h"
#include "startup/UpdaterMutex.h"
#include "support/BootLog.h"
#include "support/ProcessSettings.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

TEST(UpdaterMutexLinux, AMutexThatCannotBeMadeIsLoggedWithTheSystemsReason)
{
    testkit::TempDir runtime;
    testkit::TempDir data;
    const testkit::TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path().toUtf8());
    const testkit::TScopedEnv dataEnv("XDG_DATA_HOME", data.Path().toUtf8());
    support::ResetProcessSettings();
    support::InitBootLog();
    const QString folder = runtime.File("ClientUpdater");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);

    EXPECT_FALSE(startup::AcquireUpdaterMutex());
    EXPECT_FALSE(startup::UpdaterMutexHeld());
    const QString log = QString::fromUtf8(data.Read("ClientUpdater/ClientLog/ZuvBoot.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("Updater mutex cannot be created: ") + platform::OsErrorText(EACCES)))
        << log.toStdString();
    support::ResetProcessSettings();
}

} // namespace
