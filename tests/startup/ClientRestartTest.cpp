// The client's restart at the end of an update run: the updater's switch
// list reduced to the current hand-off switches, the wait for a client
// instance that is still running (a real child process holding the
// instance mutex), and the client's activation channel let go of before
// the client starts.
#include "platform/ActivationChannel.h"
#include "startup/ClientRestart.h"
#include "startup/HandOffSwitches.h"
#include "startup/SingleInstance.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "testkit/DataHome.h"
#include "testkit/LivingChild.h"
#include "testkit/RecordingWaits.h"
#include "testkit/ScopedCmdLineSwitches.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ClientRestartTest : public ::testing::Test {
protected:
    void SetUp() override { support::InitBootLog(); }
    QString BootLog() const { return QString::fromUtf8(FData.Read("ClientUpdater/ClientLog/ZuvBoot.log")); }

    testkit::TScopedProcessSettings FSettings;
    testkit::TScopedCmdLineSwitches FSwitches;
    testkit::TempDir FRuntime;
    testkit::TempDir FData;
    testkit::TScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRuntime.Path().toUtf8()};
    testkit::TScopedEnv FDataEnv{testkit::kDataHomeVariable, FData.Path().toUtf8()};
};

TEST_F(ClientRestartTest, OnlyTheCurrentHandOffSwitchesAreKept)
{
    const struct {
        const char* name;
        QStringList given;
        QStringList kept;
    } cases[] = {
        {"a client started after an update hands the next one over",
         {"/CACHE:c", "/ROOTPROCESS:11", "/UPDATEKIND:1", "/AFTERUPDATE", "/ROOTPROCESS:22", "/UPDATEMODE",
          "/UPDATESHAREPATH:\\\\srv\\my share", "/UPDATEKIND:4"},
         {"/CACHE:c", "/ROOTPROCESS:22", "/UPDATEMODE", "/UPDATESHAREPATH:\\\\srv\\my share", "/UPDATEKIND:4"}},
        {"the share folder of an earlier hand-off gives way to the current one",
         {"/ROOTPROCESS:11", "/UPDATESHAREPATH:\\\\old\\share", "/UPDATEKIND:4", "/AFTERUPDATE", "/afterupdate",
          "/ROOTPROCESS:22", "/UPDATEMODE", "/UpdateSharePath:\\\\new\\share", "/UPDATEKIND:4"},
         {"/ROOTPROCESS:22", "/UPDATEMODE", "/UpdateSharePath:\\\\new\\share", "/UPDATEKIND:4"}},
        {"names in any case, bare or with a value",
         {"/rootprocess:1", "/X", "/UpdateKind", "/RootProcess:2", "/updatekind:3"},
         {"/X", "/RootProcess:2", "/updatekind:3"}},
        {"one of each is left alone",
         {"/UPDATEKIND:2", "/INI:a.ini", "/ROOTPROCESS:5"},
         {"/UPDATEKIND:2", "/INI:a.ini", "/ROOTPROCESS:5"}},
        {"other switches that only begin the same are no hand-off switches",
         {"/ROOTPROCESSES:1", "/UPDATEKINDS", "/ROOTPROCESS:2", "/ROOTPROCESS:3:4"},
         {"/ROOTPROCESSES:1", "/UPDATEKINDS", "/ROOTPROCESS:3:4"}},
        {"no switches", {}, {}},
    };
    for (const auto& c : cases) {
        support::SetCmdLineSwitches(c.given);
        startup::KeepCurrentHandOffSwitches();
        EXPECT_EQ(support::CmdLineSwitches(), c.kept) << c.name;
    }
}

// A client instance that still runs (a child process holding the instance
// mutex) is waited for, one second a round, until it ends or ten rounds
// have passed; the client is started after that (here it is not there, so
// the boot log says so).
TEST_F(ClientRestartTest, WaitsForTheRunningClientToEndBeforeItStartsTheClient)
{
    const struct {
        const char* name;
        QStringList switches;
        bool clientRuns;
        int endsAtWait; // 0: runs on
        int waits;
    } cases[] = {
        {"the running client ends at the second wait", {"/CACHE:c", "/UPDATEMODE"}, true, 2, 2},
        {"the running client runs on: ten rounds, then the start", {"/UPDATEMODE"}, true, 0, 10},
        {"\"/INSTANCE\": no wait", {"/UPDATEMODE", "/INSTANCE"}, true, 0, 0},
        {"no running client: no wait", {"/UPDATEMODE"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::SetCmdLineSwitches(c.switches);
        QProcess client;
        if (c.clientRuns) {
            testkit::StartLivingChild(client, 120000, {}, testkit::THoldKind::Open, startup::InstanceName());
            ASSERT_TRUE(client.waitForStarted(30000));
            ASSERT_TRUE(testkit::WaitForHold(client));
        }
        testkit::TRecordingWaits waits;
        waits.OnWait = [&](int wait) {
            if (wait == c.endsAtWait) {
                client.kill();
                client.waitForFinished(30000);
            }
        };
        const qsizetype logBefore = BootLog().size();

        startup::RestartClient();

        EXPECT_EQ(waits.Waits, std::vector<int>(std::size_t(c.waits), 1000));
        EXPECT_FALSE(support::HasSwitch(QStringLiteral("/UPDATEMODE")));
        const QString log = BootLog().mid(logBefore);
        EXPECT_TRUE(log.contains(QStringLiteral("Client not started: ")) && log.contains(QStringLiteral(" does not exist")))
            << log.toStdString();
        client.kill();
        client.waitForFinished(30000);
    }
}

// The updater listens on the client's activation channel while it runs;
// the client it starts, or one that is already running, gets the channel.
TEST_F(ClientRestartTest, LetsGoOfTheClientsActivationChannelBeforeTheStart)
{
    support::SetCmdLineSwitches({"/UPDATEMODE"});
    startup::InitSingleInstance();
    struct TDone {
        ~TDone() { startup::DoneSingleInstance(); }
    } done;
    platform::TActivationListener client([] {});
    ASSERT_FALSE(client.Listen(startup::InstanceName())) << "the updater listens on the channel";

    const testkit::TRecordingWaits waits;
    startup::RestartClient();
    EXPECT_TRUE(client.Listen(startup::InstanceName()));
}

} // namespace
