/*
 * Tests the start-up pieces in one process: the instance name and the single-instance mutex, the
 * updater mutex, the wait for a root process with its progress window, session-end handling, and
 * the program kind read from a file's header. The fixture points the runtime and data folders at
 * temporary folders, so named objects and the boot log belong to the test. SetUp resets settings
 * before opening the boot log. TearDown clears the switches and settings for the next test.
 */
#include "platform/NamedMutex.h"
#include "platform/PlatformErrors.h"
#include "startup/ClientRestart.h"
#include "startup/RootProcess.h"
#include "startup/SingleInstance.h"
#include "startup/UpdaterMutex.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "support/ProcessSettings.h"
#include "testkit/DataHome.h"
#include "testkit/LivingChild.h"
#include "testkit/RecordingProgressWindow.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QElapsedTimer>
#include <QProcess>

#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

// Switches, process settings, named objects and the boot log of one test.
class StartupSpineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset first, so the boot log opens under the plain name "ZuvBoot.log" that BootLog
        // reads, with no prefix in it.
        support::ResetProcessSettings();
        support::InitBootLog();
    }
    void TearDown() override
    {
        support::SetCmdLineSwitches({});
        support::ResetProcessSettings();
    }
    QString BootLog() const { return QString::fromUtf8(FData.Read("ClientUpdater/ClientLog/ZuvBoot.log")); }

    testkit::TempDir FRuntime;
    testkit::TempDir FData;
    testkit::TScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRuntime.Path().toUtf8()};
    testkit::TScopedEnv FDataEnv{testkit::kDataHomeVariable, FData.Path().toUtf8()};
};

TEST_F(StartupSpineTest, InstanceNameAndSingleInstance)
{
    // A backslash in the prefix becomes an underscore. An empty prefix still leaves the trailing
    // underscore.
    support::SetInstancePrefix(QStringLiteral("A\\B"));
    EXPECT_EQ(startup::InstanceName(), QStringLiteral("Tesmar Soft Mutex: ClientUpdater_A_B"));
    support::SetInstancePrefix({});
    EXPECT_EQ(startup::InstanceName(), QStringLiteral("Tesmar Soft Mutex: ClientUpdater_"));

    support::SetCmdLineSwitches({});
    // A false argument only checks. A true argument also takes the mutex when it is free and
    // reports false; once the mutex is held, both forms report true.
    EXPECT_FALSE(startup::IsAnotherInstanceRunning(false));
    EXPECT_FALSE(startup::IsAnotherInstanceRunning(true)); // takes the mutex
    EXPECT_TRUE(startup::IsAnotherInstanceRunning(false));
    EXPECT_TRUE(startup::IsAnotherInstanceRunning(true));
    // The lowercase "/instance" switch lifts the check even while the mutex is held.
    support::SetCmdLineSwitches({"/instance"});
    EXPECT_FALSE(startup::IsAnotherInstanceRunning(true));
}

TEST_F(StartupSpineTest, UpdaterMutexIsHeldOnce)
{
    ASSERT_TRUE(startup::AcquireUpdaterMutex());
    EXPECT_TRUE(startup::UpdaterMutexHeld());
    // Checked by name, apart from the startup wrapper, before and after the release.
    EXPECT_TRUE(platform::TNamedMutex::IsHeld(QString::fromUtf16(startup::UpdaterMutexName)));
    startup::ReleaseUpdaterMutex();
    EXPECT_FALSE(platform::TNamedMutex::IsHeld(QString::fromUtf16(startup::UpdaterMutexName)));
}

TEST_F(StartupSpineTest, NoRootProcessMeansNoWaitAndNoWindow)
{
    const testkit::TRecordingProgressWindows windows;
    const auto& log = windows.Log;
    // An absent, zero or negative process id means no wait.
    for (const QStringList& switches : {QStringList{}, QStringList{"/ROOTPROCESS:0"}, QStringList{"/ROOTPROCESS:-7"}}) {
        support::SetCmdLineSwitches(switches);
        startup::WaitForRootProcess();
    }
    // A process that has ended already.
    QProcess done;
    // A child with a lifetime of 0 ends at once, so its id names a process that has already ended.
    testkit::StartLivingChild(done, 0);
    ASSERT_TRUE(done.waitForFinished(30000));
    support::SetCmdLineSwitches({"/ROOTPROCESS:" + QString::number(done.processId())});
    startup::WaitForRootProcess();
    EXPECT_EQ(log->Shown, 0);

    // A value that is not a number raises an error instead of being treated as no root.
    support::SetCmdLineSwitches({"/ROOTPROCESS:12x"});
    EXPECT_THROW(startup::WaitForRootProcess(), errors::EConvertError);
}

TEST_F(StartupSpineTest, WaitsForARootProcessThatEndsAfterAWhile)
{
    const testkit::TRecordingProgressWindows windows;
    const auto& log = windows.Log;
    QProcess root;
    // The child lives 2500 ms; at least 2000 ms is expected, leaving room for start-up time.
    testkit::StartLivingChild(root, 2500);
    ASSERT_TRUE(root.waitForStarted(30000));
    support::SetCmdLineSwitches({"/ROOTPROCESS:" + QString::number(root.processId())});
    QElapsedTimer timer;
    timer.start();
    startup::WaitForRootProcess();
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_EQ(log->Caption, QStringLiteral("Обновление файлов программы"));
    EXPECT_EQ(log->Shown, 1);
    EXPECT_EQ(log->Closed, 1);
    EXPECT_EQ(log->Max, 100);
    // The number of status lines depends on timing, so only a range is checked.
    EXPECT_GE(log->Statuses.size(), 3);
    EXPECT_LE(log->Statuses.size(), 4);
    EXPECT_EQ(log->Statuses.value(0), QStringLiteral("Ожидание завершения клиента"));
    root.waitForFinished(5000);
}

TEST_F(StartupSpineTest, SessionEndLogsQuitsAndAbortsWaits)
{
    startup::InitSingleInstance();
    int callbacks = 0;
    startup::SetShutdownCallback([&] { ++callbacks; });
    EXPECT_NO_THROW(startup::CheckSessionEnd());

    // The second call changes nothing: one callback and one log line.
    startup::HandleSessionEnd();
    startup::HandleSessionEnd(); // handled once
    EXPECT_TRUE(startup::SessionEnded());
    EXPECT_EQ(callbacks, 1);
    // After the session ends, the check throws EAbort, which is how waits get aborted.
    EXPECT_THROW(startup::CheckSessionEnd(), errors::EAbort);
    const QString log = BootLog();
    EXPECT_EQ(log.count("System shutdown signal received."), 1) << log.toStdString();
    EXPECT_EQ(log.count("ClientUpdater Client "), 1);
    EXPECT_TRUE(log.contains(" successfully quitted.\r\n"));

    startup::SetShutdownCallback({});
    startup::DoneSingleInstance();
    // InitSingleInstance clears the session-ended flag.
    startup::InitSingleInstance(); // a new run starts afresh
    EXPECT_FALSE(startup::SessionEnded());
    startup::DoneSingleInstance();
}

TEST_F(StartupSpineTest, ProgramKindByTheFileHeader)
{
    // Each system starts its own programs: ELF images and "#!" scripts on
    // Linux, PE images on Windows; the other system's are not started.
    const bool windows = QSysInfo::kernelType() == QLatin1String("winnt");
    testkit::TempDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        startup::TProgramKind onLinux;
        startup::TProgramKind onWindows;
    };
    // Each case is expected to give the same kind on both systems, except that a system's own
    // image is Native and the other system's images are never Native.
    const Case cases[] = {
        {"elf",
         QByteArray("\x7F"
                    "ELF\x02\x01",
                    6),
         startup::TProgramKind::Native, startup::TProgramKind::Unknown},
        {"script", "#!/bin/sh\nexit 0\n", startup::TProgramKind::Script, startup::TProgramKind::Unknown},
        {"pe", QByteArray("MZ\x90\0", 4), startup::TProgramKind::Windows, startup::TProgramKind::Native},
        {"text", "hello", startup::TProgramKind::Unknown, startup::TProgramKind::Unknown},
        {"empty", "", startup::TProgramKind::Unknown, startup::TProgramKind::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::ProgramKindOf(dir.Write(c.name, c.content)), windows ? c.onWindows : c.onLinux) << c.name;
    // A missing file is Missing, apart from the empty file above, which is Unknown.
    EXPECT_EQ(startup::ProgramKindOf(dir.File("missing")), startup::TProgramKind::Missing);
}

} // namespace
