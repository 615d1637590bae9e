// The client's restart at the end of an update run: the updater's switch
// list reduced to the current hand-off switches, and the client's
// activation channel let go of before the client starts.
#include "platform/ActivationChannel.h"
#include "startup/ClientRestart.h"
#include "startup/HandOffSwitches.h"
#include "startup/SingleInstance.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "testkit/DataHome.h"
#include "testkit/RecordingWaits.h"
#include "testkit/ScopedCmdLineSwitches.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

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

TEST_F(ClientRestartTest, OnlyTheLastRootProcessAndUpdateKindAreKept)
{
    const struct {
        const char* name;
        QStringList given;
        QStringList kept;
    } cases[] = {
        {"a client started after an update hands the next one over",
         {"/CACHE:c", "/ROOTPROCESS:11", "/UPDATEKIND:1", "/AFTERUPDATE", "/ROOTPROCESS:22", "/UPDATEMODE",
          "/UPDATESHAREPATH:\\\\srv\\my share", "/UPDATEKIND:4"},
         {"/CACHE:c", "/AFTERUPDATE", "/ROOTPROCESS:22", "/UPDATEMODE", "/UPDATESHAREPATH:\\\\srv\\my share",
          "/UPDATEKIND:4"}},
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
