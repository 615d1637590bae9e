// The start routine and the settings dialog's run as units: the real
// routine with its environment set-up, registry and boot log in folders of
// the test; the real settings dialog (offscreen) pressed as a person would.
#include "platform/Files.h"
#include "platform/Folders.h"
#include "startup/SettingsDialogRun.h"
#include "startup/StartRoutine.h"
#include "support/CmdLineSwitches.h"
#include "testkit/DataHome.h"
#include "testkit/RecordingMessageBoxHost.h"
#include "testkit/RecordingProcessStarter.h"
#include "testkit/ScopedCmdLineSwitches.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempDir.h"
#include "testkit/TempUpdaterParams.h"
#include "ui/MainForm.h"
#include "ui/SettingsForm.h"
#include "update/ClientFolderLock.h"
#include "update/UpdateEngine.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The client folder's lock file the routine makes in this program's folder
// goes again when it was not there before.
class TScopedClientFolderLockFile {
public:
    TScopedClientFolderLockFile() = default;
    ~TScopedClientFolderLockFile()
    {
        if (!FExisted)
            QFile::remove(platform::QtPath(FPath));
    }
    TScopedClientFolderLockFile(const TScopedClientFolderLockFile&) = delete;
    TScopedClientFolderLockFile& operator=(const TScopedClientFolderLockFile&) = delete;

private:
    const QString FPath = update::ClientFolderLockPath(update::TUpdateEngine::GetExePath());
    const bool FExisted = platform::FileExists(FPath);
};

// With "/PREFIX" the boot log is the prefix's own (ZuvBoot_<prefix>.log),
// named once the environment is set up: "Updater is starting.." is written
// after that, into the prefix's log, and none of it into the plain one.
TEST(StartRoutineTest, UpdaterIsStartingGoesToTheLogOfThePrefix)
{
    testkit::TempDir folders;
    const testkit::TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", folders.File("run").toUtf8());
    const testkit::TScopedEnv dataEnv(testkit::kDataHomeVariable, folders.File("data").toUtf8());
    const testkit::TScopedRegistry registry;
    const testkit::TScopedProcessSettings settings;
    const TScopedClientFolderLockFile lockFile;
    const testkit::TScopedCmdLineSwitches switches({"/PREFIX:Branch", "/INI:" + folders.File("missing.ini")});

    EXPECT_EQ(startup::Start([](bool) { return std::unique_ptr<QCoreApplication>(); }), startup::ExitStartFailed);

    const QString prefixed = QString::fromUtf8(folders.Read("data/ClientUpdater/ClientLog/ZuvBoot_Branch.log"));
    EXPECT_TRUE(prefixed.contains("Updater is starting..")) << prefixed.toStdString();
    EXPECT_TRUE(prefixed.contains("Не найден файл параметров")) << prefixed.toStdString();
    const QString plain = QString::fromUtf8(folders.Read("data/ClientUpdater/ClientLog/ZuvBoot.log"));
    EXPECT_FALSE(plain.contains("Updater is starting..")) << plain.toStdString();
}

// Update mode whose connection failed: the settings dialog opened, the
// person chose the share folder and pressed OK, and that update failed.
// The controller reported it and started the client again; the run's exit
// code says the update failed.
TEST(SettingsDialogRunTest, AFailedUpdateFromTheDialogOfAnUpdateModeRunEndsWithUpdateFailed)
{
    testkit::TempDir runtime;
    const testkit::TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path().toUtf8());
    const testkit::TempBootLog log;
    const testkit::TempUpdaterParams params;
    params->Set_UpdateKind(2); // as the client's hand-off stored it
    testkit::RecordingMessageBoxHost boxes;
    const testkit::TRecordingProcessStarter starter;
    const testkit::TempDir share; // no copy of the client: the update fails
    const testkit::TScopedCmdLineSwitches switches({"/UPDATEMODE", "/UPDATEKIND:2"});

    bool pressed = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<ui::TMainForm*>(ui::MainForm());
        if (!form) {
            QCoreApplication::quit();
            return;
        }
        form->cmbShare->click();
        QTest::keyClicks(form->edtPath, share.Path());
        pressed = form->btnOK->isEnabled();
        form->btnOK->click();
        if (form->isVisible())
            form->reject();
    });
    EXPECT_EQ(startup::RunSettingsDialog(false), startup::ExitUpdateFailed);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ui::MainForm(), nullptr);
    const QString text = QString::fromUtf8(log.Text());
    EXPECT_TRUE(text.contains("Update kind: 1")) << text.toStdString();
    ASSERT_FALSE(boxes.Boxes.isEmpty());
    EXPECT_TRUE(boxes.Boxes.last().Text.contains(platform::EnginePath(share.Path())))
        << boxes.Boxes.last().Text.toStdString();
    EXPECT_FALSE(support::HasSwitch("/UPDATEMODE")) << "the client was not started again";

    // The dialog closed without an update: the run succeeded.
    QTimer::singleShot(0, [] {
        if (QWidget* form = ui::MainForm())
            form->close();
        else
            QCoreApplication::quit();
    });
    EXPECT_EQ(startup::RunSettingsDialog(false), startup::ExitSuccess);
}

} // namespace
