// The settings dialog's OK against the real reference application server on
// 127.0.0.1, with the remote connection chosen and the global session not
// yet open: the dialog opens the session anonymously, loads the server's
// update parameters (among them the connection of a separate update
// server), and the update then runs against that update server.
#include "server/NServer.h"
#include "settings/UpdaterParams.h"
#include "support/IniFile.h"
#include "testkit/AppServerProcess.h"
#include "testkit/FolderSnapshot.h"
#include "testkit/RecordingMessageBoxHost.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempDir.h"
#include "testkit/TempUpdaterParams.h"
#include "ui/SettingsForm.h"
#include "update/UpdateFromServer.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Resource list in which UPDATER and CLIENT are both required and CLIENT covers the *.BPL files.
// The same text feeds both servers and the update engine.
const char* kDescription = R"(<RESOURCELIST><RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" CAPTION="Клиентское приложение" REQUIRED="1"><ITEM><ITEM PATH="*.BPL"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)";

// The global session, initialised for the server at `url` but not opened,
// for the lifetime of the object; the built-in session comes back afterwards.
class TClosedSessionScope {
public:
    // Builds an in-memory ini that selects HTTP mode with the given URL. It initialises the
    // session from that ini without opening it and installs it as the global session.
    explicit TClosedSessionScope(const QString& url)
    {
        const auto ini = support::TMemIniFile::FromText("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + url + "\n");
        FSession.Init(&ini);
        server::SetGlobalSession(&FSession);
    }
    ~TClosedSessionScope()
    {
        // The global pointer is cleared before Done, so it never refers to a session that has been
        // shut down.
        server::SetGlobalSession(nullptr);
        FSession.Done();
    }
    server::TNServer& Session() { return FSession; }

private:
    // Owned by the scope; the global session only points at it.
    server::TNServer FSession;
};

} // namespace

TEST(SettingsFormAppServer, OkOpensTheSessionLoadsTheParametersAndUpdatesFromTheUpdateServer)
{
    const testkit::TempBootLog bootLog;
    const testkit::TempDir updateRelease, mainRelease, config, client;
    config.Write("resources.xml", kDescription);
    updateRelease.Write("lib.bpl", "from the update server");
    // The update server serves lib.bpl marked "from the update server" from its own release
    // folder.
    config.Write("update-server.ini", "[release]\nfolder=" + updateRelease.Path().toUtf8()
                                          + "\nresource_description=" + config.File("resources.xml").toUtf8() + "\n");
    testkit::AppServerProcess updateServer(QStringLiteral(UPDATER_APPSERVER_PATH),
                                           {"--config", config.File("update-server.ini")});
    ASSERT_TRUE(updateServer.Started());
    // The connection ini the main server hands out for the update server. The test later expects
    // UpdaterParams to hold exactly this text.
    const QByteArray connection = "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + updateServer.Url().toUtf8() + "\n";
    config.Write("update.ini", connection);
    mainRelease.Write("lib.bpl", "from the main server");
    // The main server's release also names update.ini as the separate update server's connection.
    config.Write("main-server.ini", "[release]\nfolder=" + mainRelease.Path().toUtf8()
                                        + "\nresource_description=" + config.File("resources.xml").toUtf8()
                                        + "\nupdate_server_ini=" + config.File("update.ini").toUtf8() + "\n");
    testkit::AppServerProcess mainServer(QStringLiteral(UPDATER_APPSERVER_PATH),
                                         {"--config", config.File("main-server.ini")});
    ASSERT_TRUE(mainServer.Started());

    const testkit::TempUpdaterParams params;
    // Kind 2 checks the remote connection choice, which enables OK without any path.
    params->Set_UpdateKind(2);
    TClosedSessionScope session(mainServer.Url());
    const testkit::RecordingMessageBoxHost boxes;

    bool activeAtRun = false;
    bool switched = false;
    QString connectionAtRun;
    // On OK the callback records what it sees: whether the session is active and the connection
    // ini. It then runs the update and notes whether BeginUpdate switched over to the update
    // server.
    ui::TMainForm form([&] {
        activeAtRun = session.Session().Active();
        connectionAtRun = settings::UpdaterParams().ConnectionIni();
        update::TUpdateFromServer engine(QString::fromUtf8(kDescription), client.Path());
        engine.BeginUpdate();
        switched = engine.Switched();
        engine.UpdateFiles({QStringLiteral("CLIENT")});
        engine.EndUpdate();
    });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.cmbCORBA->isChecked());
    ASSERT_TRUE(form.btnOK->isEnabled());
    // OK must open the session anonymously and load the server's parameters before calling the
    // callback.
    QTest::mouseClick(form.btnOK, Qt::LeftButton);

    EXPECT_TRUE(boxes.Boxes.isEmpty());
    EXPECT_TRUE(activeAtRun);
    EXPECT_EQ(session.Session().UserName(), QStringLiteral("nobody")); // the anonymous login
    EXPECT_EQ(connectionAtRun, QString::fromUtf8(connection));
    EXPECT_TRUE(switched);
    // The client folder receives the update server's lib.bpl, not the main server's.
    EXPECT_EQ(testkit::FileContents(client.Path()),
              (std::map<QString, QByteArray>{{"lib.bpl", "from the update server"}}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}
