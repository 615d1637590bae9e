// updater.exe and the sample client (MainController.exe) as real processes:
// copied into a client folder in a temporary directory, run unattended
// (offscreen, no display), with their registry, boot log and named objects
// in folders of the test, and a reference application server on 127.0.0.1
// named by the connection ini file.
#include "UpdaterProcessFixture.h"
#include "testkit/TestCertificates.h"

#include <gtest/gtest.h>

namespace {

using namespace testkit_apps;

// The whole hand-off: the client hands the update to the updater and ends;
// the updater waits for it, updates the folder (never its own file) and
// starts the client again with "/AFTERUPDATE".
class UpdaterHandOffTest : public UpdaterProcessTest {
protected:
    struct Case {
        int kind;
        int sharePathSwitches;
        const char* copiedLine;
        const char* httpLib;
    };

    // One hand-off with the connection settings `connection` (the [HTTP]
    // section's lines after HttpLib).
    void RunHandOff(const Case& c, const QString& connection)
    {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.httpLib << " " << connection.toStdString());
        FillShare();
        QFile::remove(FRecord);
        QFile::remove(FRoot.File("data/ClientUpdater/ClientLog/ZuvBoot.log"));
        SetUpdaterParams(c.kind, "\"" + FShare + "\"");
        FRoot.Write("client/Zuv2Clnt.ini", ("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nHttpLib=" + QString::fromLatin1(c.httpLib)
                                            + "\r\n" + connection)
                                               .toUtf8());

        QProcess client;
        Start(client, "MainController.exe", {"/UPDATE", "/CACHE:c"});
        ASSERT_TRUE(client.waitForFinished(30000));
        ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

        const QStringList restarted = WaitForRestart();
        ASSERT_FALSE(restarted.isEmpty()) << BootLog().toStdString();
        ASSERT_FALSE(platform::TNamedMutex::IsHeld(UpdaterMutex));
        EXPECT_EQ(restarted.first(), "/CACHE:c");
        EXPECT_TRUE(restarted.contains("/UPDATEKIND:" + QString::number(c.kind))) << restarted.join(' ').toStdString();
        EXPECT_EQ(restarted.filter("/UPDATESHAREPATH:").size(), c.sharePathSwitches);
        EXPECT_EQ(restarted.filter("/ROOTPROCESS:").size(), 1);
        EXPECT_EQ(restarted.last(), "/AFTERUPDATE");
        EXPECT_FALSE(restarted.contains("/UPDATEMODE", Qt::CaseInsensitive));
        EXPECT_FALSE(restarted.contains("/UPDATE", Qt::CaseInsensitive));

        EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");
        EXPECT_EQ(FRoot.Read("client/Extra.bpl"), "extra control");
        EXPECT_FALSE(QFileInfo::exists(FClient + "/Old.bpl"));
        EXPECT_EQ(FRoot.Read("client/updater.exe"), FUpdaterBytes) << "the updater's own resource was updated";
        EXPECT_TRUE(QDir(FClient).entryList({"*.~new", "*.~del"}, QDir::Files).isEmpty());

        const QString log = BootLog();
        for (const char* line : {"Updater is starting..", "Controller stopping...", c.copiedLine, "Updater finished",
                                 "Connection close: ok"})
            EXPECT_TRUE(log.contains(QString::fromUtf8(line), Qt::CaseInsensitive)) << line << "\n"
                                                                                    << log.toStdString();
        EXPECT_TRUE(log.contains("Update kind: " + QString::number(c.kind)));
        EXPECT_FALSE(log.contains("Ошибка")) << log.toStdString();
    }
};

// For a share folder (the extended list, kind 4) and for the application
// server (kind 2), which serves the same folder as its release, over HTTP
// with each HTTP library.
TEST_F(UpdaterHandOffTest, ClientToUpdaterToClientUpdatesTheFolder)
{
    const Case cases[] = {
        {4, 1, "Копируется файл: CORE.BPL", "INDY"},
        {2, 0, "Changed files: ", "INDY"},
        {2, 0, "Changed files: ", "WINHTTP"},
    };
    for (const Case& c : cases)
        RunHandOff(c, "URL=" + FServer->Url() + "\r\n");
}

// Over HTTPS with a client certificate whose key has a pass phrase (the
// server refuses a client without one).
TEST_F(UpdaterHandOffTest, OverHttpsWithAClientCertificate)
{
    ASSERT_TRUE(QDir().mkpath(FRoot.File("certificates")));
    const auto certs = testkit::TestCertificates::Generate(FRoot.File("certificates"));
    testkit::AppServerProcess tlsServer(QStringLiteral(UPDATER_APPSERVER_PATH),
                                        {"--release", FShare, "--set", "tls.certificate=" + certs.ServerCert, "--set",
                                         "tls.private_key=" + certs.ServerKey, "--set",
                                         "tls.client_ca=" + certs.CaCert});
    ASSERT_TRUE(tlsServer.Started());
    RunHandOff({2, 0, "Changed files: ", "INDY"},
               "URL=" + tlsServer.TlsUrl() + "\r\nClientCertificate=" + certs.ClientCert + "\r\nClientPrivateKey="
                   + certs.ClientKeyEncrypted + "\r\nClientPrivateKeyPass=" + certs.ClientKeyPass
                   + "\r\nCACertificate=" + certs.CaCert + "\r\n");
}

// The same hand-off with the application server reached over CORBA: the
// updater works from a temporary copy of the client's server interface
// library, so the client's own copy stays free to be replaced, and the copy
// is gone afterwards. Needs servintf.dll and the server's CORBA endpoint:
// registered only with UPDATER_WITH_CORBA (tests/CMakeLists.txt).
class UpdaterProcessCorbaTest : public UpdaterProcessTest {};

TEST_F(UpdaterProcessCorbaTest, UpdateOverCorbaThroughTheServerInterfaceLibrary)
{
    FServer = std::make_unique<testkit::AppServerProcess>(QStringLiteral(UPDATER_APPSERVER_PATH),
                                                          QStringList{"--release", FShare, "--set", "corba.enabled=1"});
    ASSERT_GT(FServer->CorbaPort(), 0);
    FRoot.Write("client/Zuv2Clnt.ini",
                ("[SERVER]\r\nServerMode=CORBA\r\n[CORBA]\r\nServer=" + FServer->CorbaServerEntry() + "\r\n").toUtf8());
    FillShare();
    QFile library(QStringLiteral(UPDATER_SERVINTF_PATH));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    const QByteArray libraryBytes = library.readAll();
    FRoot.Write("client/servintf.dll", libraryBytes);
    SetUpdaterParams(2, QString());

    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:2"});
    EXPECT_EQ(result.ExitCode, startup::ExitSuccess) << result.StdErr.toStdString() << BootLog().toStdString();
    EXPECT_FALSE(WaitForRestart().isEmpty());
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");
    EXPECT_EQ(FRoot.Read("client/Extra.bpl"), "extra control");
    EXPECT_FALSE(QFileInfo::exists(FClient + "/Old.bpl"));
    EXPECT_TRUE(QDir(FClient).entryList({"*.~new", "*.~del"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(FRoot.File("run/ClientUpdater")).entryList({"servintf.dll.!!!"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"servintf.dll.!!!"}, QDir::Files).isEmpty());
    // The updater worked from its copy: the client's own library was never
    // held, and is as it was.
    EXPECT_EQ(FRoot.Read("client/servintf.dll"), libraryBytes);
    EXPECT_TRUE(BootLog().contains("Update kind: 2"));
    EXPECT_FALSE(BootLog().contains("Ошибка")) << BootLog().toStdString();
}

// A failing update in update mode is reported (boot log and stderr, nobody
// to press a button), and the client is restarted all the same.
TEST_F(UpdaterProcessTest, ControllerErrorInUpdateModeStillRestartsTheClient)
{
    // A share without the server interface library is no client copy.
    FRoot.Write("share folder/Core.bpl", "new core, longer");
    FRoot.Write("client/Core.bpl", "old core");
    SetUpdaterParams(4, QString());

    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare, "/PREFIX:"});
    EXPECT_EQ(result.ExitCode, kExitUpdateFailed);
    EXPECT_TRUE(result.StdErr.contains("Ошибка в процессе обновления. \n\rТекст ошибки: Папка: "))
        << result.StdErr.toStdString();
    EXPECT_TRUE(BootLog().contains("не содержит необходимых файлов.")) << BootLog().toStdString();

    const QStringList restarted = WaitForRestart();
    EXPECT_EQ(restarted, QStringList({"/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare, "/PREFIX:", "/AFTERUPDATE"}));
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
}

// A client that was itself started again after an update hands the next
// one over with the previous hand-off's "/ROOTPROCESS", "/UPDATESHAREPATH"
// and "/UPDATEKIND" among its own arguments (here the old root still runs,
// the old share folder is gone; the sample client's "/AFTERUPDATE" run
// hands nothing over, so that switch is left to the unit test): the updater waits
// for the client that started it, takes the kind and the share folder it
// asked for, and starts the client again with one of each, the current
// ones, and every other argument as it was.
TEST_F(UpdaterProcessTest, TheNextHandOffCarriesOnlyTheCurrentHandOffSwitches)
{
    FillShare();
    SetUpdaterParams(4, "\"" + FShare + "\"");
    QProcess oldRoot;
    testkit::StartLivingChild(oldRoot, 120000);
    ASSERT_TRUE(oldRoot.waitForStarted(10000));
    struct TEnd {
        QProcess& Process;
        ~TEnd()
        {
            Process.kill();
            Process.waitForFinished(10000);
        }
    } endOldRoot{oldRoot};

    QProcess client;
    Start(client, "MainController.exe",
          {"/CACHE:c", "/ROOTPROCESS:" + QString::number(oldRoot.processId()),
           "/UPDATESHAREPATH:" + platform::EnginePath(FRoot.File("old share")), "/UPDATEKIND:1", "/UPDATE"});
    const QString clientPid = QString::number(client.processId());
    ASSERT_TRUE(client.waitForFinished(30000));
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

    const QStringList restarted = WaitForRestart();
    EXPECT_EQ(restarted, QStringList({"/CACHE:c", "/ROOTPROCESS:" + clientPid, "/UPDATESHAREPATH:" + platform::EnginePath(FShare),
                                      "/UPDATEKIND:4", "/AFTERUPDATE"}))
        << BootLog().toStdString();
    EXPECT_TRUE(BootLog().contains("Update kind: 4")) << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");
    EXPECT_EQ(oldRoot.state(), QProcess::Running);
}

// The client's activation channel (named after its instance mutex) is the
// client's: the updater lets go of it before it starts the client again,
// and a client that started while the updater had it takes it over once
// the updater lets go. Either way a second start of the client reaches
// the running one. The staying clients record their activations.
TEST_F(UpdaterProcessTest, ASecondClientStartReachesTheClientRunningAfterAnUpdate)
{
    const struct {
        const char* name;
        bool startedDuringTheUpdate;
        // The restarted client activates a client that already runs.
        int activationsBeforeTheSecondStart;
    } cases[] = {
        {"the client the updater starts again", false, 0},
        {"a client started while the updater waits", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(FRecord);
        QFile::remove(FRoot.File("data/ClientUpdater/ClientLog/ZuvBoot.log"));
        FActivations = FRoot.File(QStringLiteral("activations %1.txt").arg(c.startedDuringTheUpdate));
        QProcess first;
        TStayingClients staying(FActivations);
        if (c.startedDuringTheUpdate) {
            TWaitingUpdater run;
            ASSERT_NO_FATAL_FAILURE(StartWaitingUpdater(run));
            Start(first, "MainController.exe", {});
            ASSERT_TRUE(WaitFor([&] { return BootLog().contains("Sample client runs"); }, 30000))
                << BootLog().toStdString();
            run.Root.kill();
            ASSERT_TRUE(run.Updater.waitForFinished(60000));
            EXPECT_EQ(run.Updater.exitCode(), 0) << run.Updater.readAllStandardError().toStdString();
        } else {
            FillShare();
            SetUpdaterParams(4, "\"" + FShare + "\"");
            Start(first, "MainController.exe", {"/UPDATE", "/CACHE:c"});
            ASSERT_TRUE(first.waitForFinished(30000));
            ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        }
        const QStringList restarted = WaitForRestart();
        ASSERT_FALSE(restarted.isEmpty()) << BootLog().toStdString();
        EXPECT_EQ(restarted.last(), "/AFTERUPDATE");
        // The restarted client has settled: it runs, or it has activated
        // the one that ran already and ended.
        ASSERT_TRUE(WaitFor(
            [&] {
                const QString log = BootLog();
                const qsizetype settled = log.count("Sample client runs")
                    + log.count("Sample client activated the running instance")
                    + log.count("took no activation message");
                return settled == (c.startedDuringTheUpdate ? 2 : 1);
            },
            30000))
            << BootLog().toStdString();
        EXPECT_EQ(staying.Activations(), c.activationsBeforeTheSecondStart) << BootLog().toStdString();

        QProcess second;
        Start(second, "MainController.exe", {});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0) << BootLog().toStdString();
        EXPECT_TRUE(WaitFor([&] { return staying.Activations() == c.activationsBeforeTheSecondStart + 1; }, 30000))
            << BootLog().toStdString();
        staying.End();
        first.waitForFinished(30000);
        FActivations.clear();
    }
}

// The client hands the update over and ends, and the pipe it gave the
// updater as standard error closes with it: the failure the updater writes
// there afterwards (unattended, its message box goes to standard error)
// must not end the run before it has started the client again.
TEST_F(UpdaterProcessTest, AFailureWrittenAfterTheClientClosedItsPipesStillRestartsTheClient)
{
    // A share without the server interface library is no client copy.
    FRoot.Write("share folder/Core.bpl", "new core, longer");
    FRoot.Write("client/Core.bpl", "old core");
    SetUpdaterParams(4, "\"" + FShare + "\"");
    QProcess client;
    Start(client, "MainController.exe", {"/UPDATE"});
    ASSERT_TRUE(client.waitForFinished(30000));
    client.close();

    const QStringList restarted = WaitForRestart();
    ASSERT_FALSE(restarted.isEmpty()) << BootLog().toStdString();
    EXPECT_EQ(restarted.last(), "/AFTERUPDATE");
    EXPECT_TRUE(BootLog().contains("не содержит необходимых файлов.")) << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
}

// A damaged server interface library beside the updater does not stop the
// update that would replace it; its working copy is gone afterwards.
TEST_F(UpdaterProcessTest, DamagedServerInterfaceLibraryDoesNotStopTheUpdate)
{
    FillShare();
    FRoot.Write("client/servintf.dll", "not a library");
    SetUpdaterParams(4, QString());
    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare});
    EXPECT_EQ(result.ExitCode, startup::ExitSuccess) << result.StdErr.toStdString();
    EXPECT_TRUE(BootLog().contains("Error loading type library")) << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");
    EXPECT_FALSE(QFileInfo::exists(FRoot.File("run/ClientUpdater/servintf.dll.!!!")));
    EXPECT_FALSE(WaitForRestart().isEmpty());
}

// A client that is a program of another system cannot be started here: the
// boot log says so instead of nothing happening (a Windows image on Linux,
// a Linux one on Windows).
TEST_F(UpdaterProcessTest, AClientOfAnotherSystemIsNotStartedAndTheLogSaysWhy)
{
    const bool windows = QSysInfo::kernelType() == QLatin1String("winnt");
    ASSERT_TRUE(QFile::remove(FClient + "/MainController.exe"));
    FRoot.Write("client/MainController.exe", windows ? QByteArray("\x7F" "ELF\x02\x01\x01", 7) + QByteArray(57, '\0')
                                                     : QByteArray("MZ\x90\0", 4) + QByteArray(60, '\0'));
    SetUpdaterParams(4, QString());
    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare});
    EXPECT_EQ(result.ExitCode, kExitUpdateFailed);
    EXPECT_TRUE(BootLog().contains(windows ? "is not a program this system can run"
                                           : "is a Windows program, which cannot run on this system"))
        << BootLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(FRecord));
}

// The disk reports an error when the commit flushes it (the fault points
// make the flush fail as an I/O error would): the update fails before
// "done", every file goes back to its old content, nothing of the update's
// own is left, and the client is started again. For both engines.
TEST_F(UpdaterProcessTest, ACommitThatDoesNotReachTheDiskIsUndone)
{
    if (!platform::FaultPointsBuilt())
        GTEST_SKIP() << "needs a build with fault points";
    const struct {
        const char* Engine;
        QStringList Arguments;
    } cases[] = {{"share", {"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare}},
                 {"server", {"/UPDATEMODE", "/UPDATEKIND:2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Engine);
        FillShare();
        QFile::remove(FClient + "/Extra.bpl");
        QFile::remove(FRecord);
        SetUpdaterParams(4, QString());
        QProcessEnvironment failing;
        failing.insert("UPDATER_FAULT_FAIL", "flush");
        const TResult result = RunUpdater(c.Arguments, failing);
        EXPECT_EQ(result.ExitCode, kExitUpdateFailed) << result.StdErr.toStdString();
        EXPECT_TRUE(BootLog().contains("The commit did not reach the disk: ")) << BootLog().toStdString();
        EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
        EXPECT_EQ(FRoot.Read("client/Old.bpl"), "gone from the share");
        EXPECT_FALSE(QFileInfo::exists(FClient + "/Extra.bpl"));
        EXPECT_FALSE(QFileInfo::exists(FClient + "/commit.~jnl"));
        EXPECT_FALSE(QFileInfo::exists(FClient + "/Core.bpl.~del"));
        EXPECT_FALSE(QFileInfo::exists(FClient + "/Old.bpl.~del"));
        EXPECT_FALSE(WaitForRestart().isEmpty());
        // The next run, with a sound disk, brings the update.
        const TResult next = RunUpdater(c.Arguments);
        EXPECT_EQ(next.ExitCode, startup::ExitSuccess) << next.StdErr.toStdString();
        EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");
        EXPECT_FALSE(QFileInfo::exists(FClient + "/Old.bpl"));
        WaitForRestart();
    }
}

// A folder of the client swapped for a link to an outside folder while the
// update runs - after the folder was listed and its names checked, before
// the server's deletion of a file in it is carried out - leads no operation
// out of the client folder: the outside file of that name stays, nothing is
// written beside it, and the client's own copy is not lost.
TEST_F(UpdaterProcessTest, AFolderSwappedForALinkDuringTheUpdateLeadsNothingOut)
{
    FillShare();
    FRoot.Write("client/OUT/victim.bpl", "the client's copy");
    FRoot.Write("outside/victim.bpl", "not the client's");
    FRoot.Write("resources.xml", R"(<RESOURCELIST CAPTION="x"><RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="MAINCONTROLLER.EXE"/><ITEM PATH="*.BPL"/>
    <ITEM PATH="OUT\*"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)");
    FServer = std::make_unique<testkit::AppServerProcess>(
        QStringLiteral(UPDATER_APPSERVER_PATH),
        QStringList{"--release", FShare, "--set", "release.resource_description=" + FRoot.File("resources.xml")});
    ASSERT_TRUE(FServer->Started());
    // The first file asked for (Core.bpl comes before OUT\victim.bpl) is
    // the moment the folder is swapped.
    std::atomic<bool> swapped{false};
    const QString client = FClient, outside = FRoot.File("outside");
    testkit::TServerRelay relay(QUrl(FServer->Url()).port(), [&](const QByteArray& task, httplib::Response&) {
        if (task.contains("get_file") && !swapped.exchange(true)) {
            QDir(client).rename("OUT", "OUT.real");
            QFile::link(outside, client + "/OUT");
        }
        return false;
    });
    FRoot.Write("client/Zuv2Clnt.ini", ("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + relay.Url() + "\r\n").toUtf8());
    SetUpdaterParams(2, QString());

    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:2"});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"victim.bpl"}));
    EXPECT_EQ(FRoot.Read("outside/victim.bpl"), "not the client's");
    EXPECT_EQ(FRoot.Read("client/OUT.real/victim.bpl"), "the client's copy");
    // The update could not carry out the deletion: it fails and is undone.
    EXPECT_EQ(result.ExitCode, kExitUpdateFailed) << result.StdErr.toStdString() << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
    WaitForRestart();
}

TEST_F(UpdaterProcessTest, MissingIniFileEndsTheRunWithItsError)
{
    const QString ini = FRoot.File("nowhere/client.ini");
    const TResult result = RunUpdater({"/UPDATEMODE", "/INI:" + ini});
    EXPECT_EQ(result.ExitCode, kExitStartFailed);
    const QString text = "Не найден файл параметров \"" + ini + "\"";
    EXPECT_TRUE(result.StdErr.contains(text)) << result.StdErr.toStdString();
    EXPECT_TRUE(BootLog().contains("ENError: " + text)) << BootLog().toStdString();
    EXPECT_FALSE(BootLog().contains("Controller stopping..."));
    EXPECT_FALSE(platform::TNamedMutex::IsHeld(UpdaterMutex));
}

// Without "/UPDATEMODE" the settings dialog would open; nobody can see it in
// an unattended run, so the run fails instead of waiting.
TEST_F(UpdaterProcessTest, SettingsModeWithoutAPersonFails)
{
    const TResult result = RunUpdater({});
    EXPECT_EQ(result.ExitCode, kExitNeedsUser);
    EXPECT_FALSE(BootLog().contains("Controller stopping..."));
    EXPECT_TRUE(BootLog().contains("Updater finished"));
}

// Two updaters at once: the second ends silently. The first, waiting for its
// root process, ends cleanly when the session ends, without restarting the
// client.
TEST_F(UpdaterProcessTest, SecondUpdaterEndsSilentlyAndSessionEndStopsTheWait)
{
    TWaitingUpdater first;
    ASSERT_NO_FATAL_FAILURE(StartWaitingUpdater(first));
    const QString logBefore = BootLog();

    QProcess second;
    Start(second, "updater.exe", first.Arguments);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), kExitAlreadyRunning);
    EXPECT_TRUE(second.readAll().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(BootLog(), logBefore);
    EXPECT_EQ(first.Updater.state(), QProcess::Running);

    ASSERT_TRUE(testkit::SendSessionEnd(first.Updater.processId()));
    ASSERT_TRUE(first.Updater.waitForFinished(10000));
    EXPECT_EQ(first.Updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.Updater.exitCode(), kExitSessionEnded) << first.Updater.readAllStandardError().toStdString();
    const QString log = BootLog();
    EXPECT_TRUE(log.contains("System shutdown signal received.")) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("ClientUpdater Client \\S* ?successfully quitted\\.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Updater finished"));
    EXPECT_FALSE(log.contains("Ошибка")) << log.toStdString();
    EXPECT_FALSE(platform::TNamedMutex::IsHeld(UpdaterMutex));
    // A client restarted by the updater would have been started before the
    // updater ended. So once a client started only now (with a record of its
    // own) has written its record, a restarted one would have written its
    // own too: only then does the absence of the record tell.
    QProcess probe;
    QProcessEnvironment probeEnvironment = ChildEnvironment();
    probeEnvironment.insert("SAMPLECLIENT_RECORD", FRoot.File("probe.txt"));
    probe.setProcessEnvironment(probeEnvironment);
    probe.setWorkingDirectory(FRoot.Path());
    probe.start(FClient + "/MainController.exe", {"/AFTERUPDATE"});
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(FRoot.File("probe.txt")));
    EXPECT_FALSE(QFileInfo::exists(FRecord));
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
}

// An updater of another session (its own runtime folder, so its own mutex)
// or of another user works on the same client folder while the first one
// runs: it must not recover what the first one is doing. The first one
// holds the client folder's lock; the second ends (code 5) and says why in
// the boot log, leaving the first one's staging and journal as they are.
TEST_F(UpdaterProcessTest, AnUpdaterOfAnotherSessionLeavesALiveUpdateAlone)
{
    TWaitingUpdater first;
    ASSERT_NO_FATAL_FAILURE(StartWaitingUpdater(first));
    // What the first one's update looks like while it stages.
    ASSERT_TRUE(QFile::rename(FClient + "/Core.bpl", FClient + "/Core.bpl.~del"));
    const QByteArray journal = update::FormatJournal({update::TJournalState::Staging, {{"Core.bpl", true, false}}});
    FRoot.Write("client/commit.~jnl", journal);

    ASSERT_TRUE(QDir().mkpath(FRoot.File("run2")));
    ASSERT_TRUE(QFile::setPermissions(FRoot.File("run2"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment otherSession;
    otherSession.insert("XDG_RUNTIME_DIR", FRoot.File("run2"));
    const TResult second = RunUpdater(first.Arguments, otherSession);
    EXPECT_EQ(second.ExitCode, kExitAlreadyRunning) << second.StdErr.toStdString();
    EXPECT_TRUE(BootLog().contains("Another updater works on the client folder")) << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/commit.~jnl"), journal);
    EXPECT_EQ(FRoot.Read("client/Core.bpl.~del"), "old core");
    EXPECT_FALSE(QFileInfo::exists(FClient + "/Core.bpl"));
    EXPECT_EQ(first.Updater.state(), QProcess::Running);

    // Once the first one has ended, the next start recovers.
    ASSERT_TRUE(testkit::SendSessionEnd(first.Updater.processId()));
    ASSERT_TRUE(first.Updater.waitForFinished(10000));
    const TResult next = RunUpdater({"/UPDATEMODE", "/INI:" + FRoot.File("missing.ini")}, otherSession);
    EXPECT_EQ(next.ExitCode, startup::ExitStartFailed) << next.StdErr.toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
    EXPECT_FALSE(QFileInfo::exists(FClient + "/commit.~jnl"));
}

// A server that takes the connection and never answers: the run ends with
// the lost-connection error once the stall limit has passed (set short
// here), instead of waiting for ever. The upper bound, ten times the limit,
// leaves a slow machine time to start and end the updater; a run that
// ignores the setting waits 300 s.
TEST_F(UpdaterProcessTest, AServerThatNeverAnswersEndsTheRunWithinTheStallLimit)
{
    testkit::SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    FRoot.Write("client/Zuv2Clnt.ini",
                ("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + silent.Url() + "\r\nStallTimeout=2\r\n").toUtf8());
    SetUpdaterParams(2, QString());
    QElapsedTimer timer;
    timer.start();
    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:2"});
    const qint64 elapsed = timer.elapsed();
    // The lost connection's handler would ask a person whether to try again;
    // with nobody there the run ends.
    EXPECT_EQ(result.ExitCode, kExitNeedsUser) << result.StdErr.toStdString();
    EXPECT_TRUE(result.StdErr.contains("Нет соединения с сервером приложений.")) << result.StdErr.toStdString();
    EXPECT_TRUE(BootLog().contains("Нет соединения с сервером приложений.")) << BootLog().toStdString();
    EXPECT_TRUE(BootLog().contains("The server sent nothing for 2 s")) << BootLog().toStdString();
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 10 * 2000) << BootLog().toStdString();
}

// Update mode: the client handed over and ended, so whatever stops the run
// after its start - a missing connection ini file, a server that cannot be
// reached - the error is shown (here: logged and on stderr) and the client
// is started again.
TEST_F(UpdaterProcessTest, EveryUpdateModeRunThatFailsToStartStartsTheClientAgain)
{
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* logged;
    };
    const QString missingIni = FRoot.File("nowhere/client.ini");
    FRoot.Write("refused.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:1/\r\n");
    const Case cases[] = {
        {"missing ini file",
         {"/UPDATEMODE", "/INI:" + missingIni, "/CACHE:c"},
         kExitStartFailed,
         "Не найден файл параметров"},
        {"server refuses",
         {"/UPDATEMODE", "/INI:" + FRoot.File("refused.ini"), "/CACHE:c"},
         kExitNeedsUser,
         "Не удалось подключиться к серверу приложения."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(FRecord);
        QFile::remove(FRoot.File("data/ClientUpdater/ClientLog/ZuvBoot.log"));
        const TResult result = RunUpdater(c.arguments);
        EXPECT_EQ(result.ExitCode, c.exitCode) << result.StdErr.toStdString();
        EXPECT_TRUE(result.StdErr.contains(QString::fromUtf8(c.logged))) << result.StdErr.toStdString();
        EXPECT_TRUE(BootLog().contains(QString::fromUtf8(c.logged))) << BootLog().toStdString();
        QStringList expected = c.arguments.mid(1);
        expected << "/AFTERUPDATE";
        EXPECT_EQ(WaitForRestart(), expected) << BootLog().toStdString();
    }
}

// Linux: a display named by DISPLAY, and a folder's owner and mode bits.
class UpdaterProcessLinuxOnlyTest : public UpdaterProcessTest {
protected:
    // A display name no X server answers to: neither its socket file nor
    // its abstract socket exists.
    static QString MissingDisplay()
    {
        QFile sockets(QStringLiteral("/proc/net/unix"));
        const QByteArray listed = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
        for (int number = 97; number < 200; ++number) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (!QFileInfo::exists(socket) && !listed.contains(socket.toUtf8() + '\n'))
                return QStringLiteral(":%1").arg(number);
        }
        return {};
    }
};

// DISPLAY names an X server that is not there (and no platform is forced):
// the run must not reach the window system's library, which would end the
// process. It runs unattended, says why in the boot log and on stderr,
// updates the folder and starts the client again.
TEST_F(UpdaterProcessLinuxOnlyTest, ADisplayThatIsNotThereMakesTheRunUnattended)
{
    const QString display = MissingDisplay();
    ASSERT_FALSE(display.isEmpty());
    FillShare();
    SetUpdaterParams(4, QString());
    QProcessEnvironment env;
    env.insert("DISPLAY", display);
    const QStringList arguments{"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare};
    const TResult result = RunUpdater(arguments, env, {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
    EXPECT_EQ(result.ExitCode, startup::ExitSuccess) << result.StdErr.toStdString() << BootLog().toStdString();
    const QString line = "Display DISPLAY=" + display + " cannot be reached: the run goes on unattended";
    EXPECT_TRUE(BootLog().contains(line)) << BootLog().toStdString();
    EXPECT_TRUE(result.StdErr.contains(line)) << result.StdErr.toStdString();
    EXPECT_EQ(WaitForRestart(), QStringList({"/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare, "/AFTERUPDATE"}))
        << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");
}

// The folder of the updater's mutex is not a private one of this user (here:
// open to everybody): that is no other updater running, but a start that
// cannot happen. It has its own exit code and boot-log line, and in update
// mode the client comes back.
TEST_F(UpdaterProcessLinuxOnlyTest, AnUnusableLockFolderIsAStartFailureAndTheClientComesBack)
{
    const QString folder = FRoot.File("run/ClientUpdater");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:2", "/CACHE:c"});
    EXPECT_EQ(result.ExitCode, kExitLockFolderUnusable) << result.StdErr.toStdString();
    const QString log = BootLog();
    EXPECT_TRUE(log.contains("Updater mutex cannot be created: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Updater cannot start: the folder of its named objects cannot be used"))
        << log.toStdString();
    EXPECT_TRUE(result.StdErr.contains("Updater cannot start")) << result.StdErr.toStdString();
    EXPECT_EQ(WaitForRestart(), QStringList({"/UPDATEKIND:2", "/CACHE:c", "/AFTERUPDATE"})) << log.toStdString();
}

// A 200 MiB download killed when half of its parts have arrived: the next
// run fetches only the rest. Run on its own under the CTest label "slow".
class UpdaterProcessSlowTest : public UpdaterProcessTest {};

TEST_F(UpdaterProcessSlowTest, ADownloadKilledAtHalfGoesOnWithTheRest)
{
    if (!platform::FaultPointsBuilt())
        GTEST_SKIP() << "fault points are not built in";
    // Thousands of exchanges: the server logs none of them, so its log pipe,
    // not read while the test waits for the updater, never fills.
    FServer = std::make_unique<testkit::AppServerProcess>(
        QStringLiteral(UPDATER_APPSERVER_PATH), QStringList{"--release", FShare, "--set", "server.log_requests=0"});
    ASSERT_TRUE(FServer->Started());
    FRoot.Write("client/Zuv2Clnt.ini",
                ("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + FServer->Url() + "\r\n").toUtf8());
    constexpr qint64 kSize = qint64(200) << 20;
    constexpr qint64 kPart = 100000;
    constexpr qint64 kParts = (kSize + kPart - 1) / kPart;
    {
        // Content that differs at every offset: a random block, each MiB
        // marked with its number.
        QFile big(FShare + "/Big.bpl");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        QByteArray block = testkit::RandomBytes(1 << 20, 15);
        for (qint64 i = 0; i < (kSize >> 20); ++i) {
            std::memcpy(block.data(), &i, sizeof i);
            ASSERT_EQ(big.write(block), block.size());
        }
    }
    // The client's main executable is in the release too, so the kill
    // comes in the one download there is.
    ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_SAMPLECLIENT_PATH), FShare + "/MainController.exe"));
    SetUpdaterParams(2, QString());
    QProcessEnvironment killed;
    killed.insert("UPDATER_FAULT_STEPS", "part");
    killed.insert("UPDATER_FAULT_KILL_AT", QString::number(kParts / 2));
    RunUpdater({"/UPDATEMODE", "/UPDATEKIND:2"}, killed, {}, QProcess::CrashExit, 120000);
    if (HasFailure())
        return;
    EXPECT_EQ(QFileInfo(FClient + "/Big.bpl.~new").size(), (kParts / 2 - 1) * kPart);
    EXPECT_TRUE(QFileInfo::exists(FClient + "/Big.bpl.~res"));
    EXPECT_FALSE(QFileInfo::exists(FClient + "/Big.bpl"));

    QProcessEnvironment traced;
    traced.insert("UPDATER_FAULT_STEPS", "part");
    traced.insert("UPDATER_FAULT_TRACE", FRoot.File("trace.txt"));
    const TResult result = RunUpdater({"/UPDATEMODE", "/UPDATEKIND:2"}, traced);
    EXPECT_EQ(result.ExitCode, startup::ExitSuccess) << result.StdErr.toStdString() << BootLog().toStdString();
    EXPECT_FALSE(WaitForRestart().isEmpty());
    const qint64 parts = FRoot.Read("trace.txt").count('\n');
    const qint64 transferred = std::min(kSize, parts * kPart);
    std::cout << "[ figures  ] second run: " << parts << " parts, at most " << transferred << " of " << kSize
              << " bytes (" << transferred * 100 / kSize << " %)" << std::endl;
    EXPECT_LE(transferred * 100, kSize * 55);
    EXPECT_GT(parts, 0);
    EXPECT_EQ(QFileInfo(FClient + "/Big.bpl").size(), kSize);
    EXPECT_EQ(update::FileCRC32(FClient + "/Big.bpl"), update::FileCRC32(FShare + "/Big.bpl"));
    EXPECT_TRUE(QDir(FClient).entryList({"*.~new", "*.~del", "*.~res"}, QDir::Files).isEmpty());
    EXPECT_TRUE(BootLog().contains("Download resumed at " + QString::number((kParts / 2 - 1) * kPart)))
        << BootLog().toStdString();
}

} // namespace
