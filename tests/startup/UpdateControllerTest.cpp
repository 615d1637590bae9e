// The update controller as a unit, with real parameters in a registry of
// the test, real share folders and the real engines. The client folder of
// the engines is this program's own folder: every case here fails before
// an engine touches a file (a share folder that is no client copy, a server
// session never opened), and the failure tells which engine ran.
#include "platform/Files.h"
#include "settings/UpdaterParams.h"
#include "startup/UpdateController.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "testkit/RecordingMessageBoxHost.h"
#include "testkit/RecordingProcessStarter.h"
#include "testkit/ScopedCmdLineSwitches.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempDir.h"
#include "testkit/TempUpdaterParams.h"

#include <gtest/gtest.h>

namespace {

class UpdateControllerTest : public ::testing::Test {
protected:
    // The share folder's error names the folder; the server engine's does
    // not.
    bool ShareEngineRan() const
    {
        for (const auto& box : FBoxes.Boxes)
            if (box.Text.contains(platform::EnginePath(FShare.Path())))
                return true;
        return false;
    }
    QString Log() const { return QString::fromUtf8(FLog.Text()); }

    testkit::TempDir FRuntime;
    testkit::TScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRuntime.Path().toUtf8()};
    const testkit::TempBootLog FLog;
    const testkit::TempUpdaterParams FParams;
    testkit::RecordingMessageBoxHost FBoxes;
    const testkit::TRecordingProcessStarter FStarter;
    // Reachable, but no copy of the client: a share engine fails at once.
    const testkit::TempDir FShare;
};

// In update mode the client has already picked the folder of the extended
// list ("/UPDATESHAREPATH"); without one the list is not consulted, even
// when a folder of it is reachable, and the update comes from the server.
// The client is started again after the failure.
TEST_F(UpdateControllerTest, UpdateModeWithKind4AndNoSharePathUpdatesFromTheServer)
{
    FParams->SetExPathes(FShare.Path());
    const testkit::TScopedCmdLineSwitches switches({"/UPDATEMODE", "/UPDATEKIND:4", "/CACHE:c"});

    EXPECT_FALSE(startup::RunUpdateController(false));
    EXPECT_TRUE(Log().contains("Update kind: 4")) << Log().toStdString();
    ASSERT_EQ(FBoxes.Boxes.size(), 1);
    EXPECT_TRUE(FBoxes.Boxes[0].Text.startsWith("Ошибка в процессе обновления. \n\rТекст ошибки: "));
    EXPECT_FALSE(ShareEngineRan()) << FBoxes.Boxes[0].Text.toStdString();
    // Restarted: "/UPDATEMODE" is gone from the switches the client gets.
    EXPECT_EQ(support::CmdLineSwitches(), QStringList({"/UPDATEKIND:4", "/CACHE:c"}));

    // Outside update mode the same list gives the share folder.
    const testkit::TScopedCmdLineSwitches settingsMode({"/UPDATEKIND:4"});
    EXPECT_THROW(startup::RunUpdateController(true), std::exception);
    EXPECT_TRUE(ShareEngineRan());
}

// The settings dialog saved kind 1 with a share folder; the client's
// "/UPDATEKIND:2" is still on the command line (in update mode too, when
// the connection failed and the dialog opened). An interactive run keeps
// the dialog's choice: kind 1 from the share, nothing stored over it.
TEST_F(UpdateControllerTest, AnInteractiveRunKeepsTheKindTheDialogSaved)
{
    struct Case {
        const char* name;
        QStringList switches;
        bool raises;
    };
    const Case cases[] = {
        {"settings mode", {"/UPDATEKIND:2"}, true},
        {"update mode", {"/UPDATEMODE", "/UPDATEKIND:2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FParams->Set_UpdateKind(1);
        FParams->SetPath(FShare.Path());
        FBoxes.Boxes.clear();
        const testkit::TScopedCmdLineSwitches switches(c.switches);
        if (c.raises)
            EXPECT_THROW(startup::RunUpdateController(true), std::exception);
        else
            EXPECT_FALSE(startup::RunUpdateController(true));
        EXPECT_EQ(FParams->Get_UpdateKind(), 1);
        EXPECT_TRUE(Log().contains("Update kind: 1")) << Log().toStdString();
        EXPECT_FALSE(Log().contains("Update kind: 2")) << Log().toStdString();
        EXPECT_TRUE(ShareEngineRan());
    }
}

} // namespace
