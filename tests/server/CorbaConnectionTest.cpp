// The CORBA transport: locations built from the settings, and, against the
// reference application server's CORBA endpoint on 127.0.0.1 through the
// real server interface library (servintf.dll over omniORB): an anonymous
// login, tasks answered at once and packed, jobs polled to the end and
// cancelled, and the lost-connection error once the server is gone; TLS
// that stays with its connection when another connects without it.
#include "server/CorbaConnection.h"

#include "AppServerSessionFixture.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "support/IniFile.h"
#include "support/KsComObj.h"
#include "support/XmlRawText.h"
#include "testkit/AppServerProcess.h"
#include "testkit/QtPrinters.h"
#include "testkit/RecordingPollWaits.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedStallLimit.h"
#include "testkit/SilentServer.h"
#include "testkit/TempDir.h"
#include "testkit/TestCertificates.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace server;

namespace {

QString Task(const QString& name, const QString& action, const QString& attributes = {}, const QString& inner = {},
             bool compress = false)
{
    const QByteArray trust = QCryptographicHash::hash((name + action).toUtf8(), QCryptographicHash::Md5).toHex();
    const QString head = QStringLiteral("<%1 action=\"%2\" %3 TRUST_CODE=\"%4\" compress_result=\"%5\"")
                             .arg(name, action, attributes, QString::fromLatin1(trust), compress ? "1" : "0");
    return inner.isEmpty() ? head + "/>" : head + ">" + inner + "</" + name + ">";
}

const QString AnonymousLogin = Task("SESSIONPROVIDER", "authentication",
                                    "LOGIN=\"nobody\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" "
                                    "BUDGET_ID=\"0\" CURDATE=\"2026-03-04\"");

support::TMemIniFile CorbaIni(const QString& corbaSection)
{
    auto ini = support::TMemIniFile::FromText("[SERVER]\nServerMode=CORBA\n[CORBA]\n" + corbaSection);
    ini.SetFileName(QStringLiteral("/etc/zuv/Zuv2Clnt.ini"));
    return ini;
}

// The reference server with a small release and its CORBA endpoint on. The
// suites named *CorbaTest need servintf.dll and that endpoint: they are
// registered only with UPDATER_WITH_CORBA (tests/CMakeLists.txt).
class AppServerCorbaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { support::RegisterComLibrary(QStringLiteral(UPDATER_SERVINTF_PATH)); }

    std::unique_ptr<testkit::AppServerProcess> Start(QStringList extra = {})
    {
        Release.Write("MAINCONTROLLER.EXE", "main v2");
        Release.Write("lib.bpl", "library");
        for (int i = 0; i < 300; ++i)
            Release.Write(QStringLiteral("SUB/f%1.ocx").arg(i).toUtf8(), "x");
        Config.Write("resources.xml",
                     "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиент\" REQUIRED=\"1\"><ITEM>"
                     "<ITEM PATH=\"MAINCONTROLLER.EXE\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"SUB\\*.OCX\"/>"
                     "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>\n");
        QStringList args{"--release", Release.Path(),
                         "--set",     "release.resource_description=" + Config.File("resources.xml"),
                         "--set",     "corba.enabled=1"};
        args += extra;
        auto server = std::make_unique<testkit::AppServerProcess>(QStringLiteral(UPDATER_APPSERVER_PATH), args);
        EXPECT_GT(server->CorbaPort(), 0);
        return server;
    }

    std::unique_ptr<TCorbaIntf> ConnectTo(const testkit::AppServerProcess& server)
    {
        const auto ini = CorbaIni("Server=" + server.CorbaServerEntry() + "\n");
        auto connection = std::make_unique<TCorbaIntf>(&ini);
        connection->Connect(QStringLiteral("nobody"), false);
        return connection;
    }

    qint64 Login(TCorbaIntf& connection)
    {
        const QString reply = connection.ProcessJob(AnonymousLogin, false);
        const qint64 session = support::ExtractVal(reply, "SESSION_ID=\"", "\"").toLongLong();
        EXPECT_GT(session, 0) << reply.toStdString();
        connection.SetSessionID(session);
        return session;
    }

    testkit::TempDir Release, Config;
};

} // namespace

TEST(CorbaConnection, LocationsAreBuiltFromTheServerEntriesUnlessGiven)
{
    const struct {
        const char* What;
        QString Section;
        QString Session, DataSet, Transact;
    } cases[] = {
        {"two entries", "Server=h1:2809;h2:2810\n",
         "corbaloc:iiop:1.2@h1:2809/SessionProvider;corbaloc:iiop:1.2@h2:2810/SessionProvider",
         "corbaloc:iiop:1.2@h1:2809/DataSetProvider;corbaloc:iiop:1.2@h2:2810/DataSetProvider",
         "corbaloc:iiop:1.2@h1:2809/TransactEngine;corbaloc:iiop:1.2@h2:2810/TransactEngine"},
        {"explicit task service", "Server=h1:1\nTransactEngine=corbaloc:iiop:1.2@other:5/Tasks\n",
         "corbaloc:iiop:1.2@h1:1/SessionProvider", "corbaloc:iiop:1.2@h1:1/DataSetProvider",
         "corbaloc:iiop:1.2@other:5/Tasks"},
        {"empty piece", "Server=h1:1;\n", "corbaloc:iiop:1.2@h1:1/SessionProvider;corbaloc:iiop:1.2@/SessionProvider",
         "corbaloc:iiop:1.2@h1:1/DataSetProvider;corbaloc:iiop:1.2@/DataSetProvider",
         "corbaloc:iiop:1.2@h1:1/TransactEngine;corbaloc:iiop:1.2@/TransactEngine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto ini = CorbaIni(c.Section);
        TCorbaIntf connection(&ini);
        EXPECT_EQ(connection.SessionProviderLocation(), c.Session);
        EXPECT_EQ(connection.DataSetProviderLocation(), c.DataSet);
        EXPECT_EQ(connection.TransactEngineLocation(), c.Transact);
        EXPECT_EQ(connection.GetConnectionMode(), QStringLiteral("CORBA"));
    }

    // Neither locations nor Server: the settings file is named.
    const auto empty = CorbaIni("UseSSL=true\n");
    try {
        TCorbaIntf connection(&empty);
        FAIL() << "no error";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("В ini-файле '/etc/zuv/Zuv2Clnt.ini' не найдены параметры соединения к серверу"));
    }
    // UseSSL in lower case counts as on.
    const auto ssl = CorbaIni("Server=h:1\nUseSSL=true\nSSLProvider=Certs.Provider\n");
    TCorbaIntf secured(&ssl);
    EXPECT_TRUE(secured.UseSSL());
    EXPECT_EQ(secured.SSLCertificateProviderName(), QStringLiteral("Certs.Provider"));
}

TEST_F(AppServerCorbaTest, AnonymousLoginTasksAndPackedReplies)
{
    auto server = Start();
    ASSERT_TRUE(server->Started());
    auto connection = ConnectTo(*server);
    ASSERT_TRUE(connection->Connected());
    const qint64 session = Login(*connection);
    ASSERT_GT(session, 0);

    // A task answered at once, sent plain and sent packed (above 8192 bytes).
    QString files;
    for (int i = 0; i < 300; ++i)
        files += QStringLiteral("<FILE NAME=\"SUB\\f%1.ocx\" SIZE=\"1\" TIME=\"2020-01-02\" CRC=\"1\"/>").arg(i);
    const QString compare = Task("CLIENTUPDATE", "compare_files", {},
                                 "<FILE>" + files + "</FILE><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>", true);
    ASSERT_GT(compare.toUtf8().size(), 8192);
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "packed request" : "plain request");
        // The reply comes packed (the task asks for it) and arrives unpacked.
        const QString reply = connection->ProcessJob(compare, compress);
        ASSERT_TRUE(reply.startsWith("<CLIENTUPDATE")) << reply.left(300).toStdString();
        EXPECT_TRUE(reply.contains("MAINCONTROLLER.EXE")) << reply.left(300).toStdString();
        EXPECT_GE(reply.count("<FILE "), 2);
    }
    const QString description = connection->ProcessJob(Task("CLIENTUPDATE", "get_resource_description"), false);
    EXPECT_TRUE(description.startsWith("<CLIENTUPDATE")) << description.toStdString();

    // Unbound, the server no longer knows the caller.
    connection->Disconnect();
    EXPECT_FALSE(connection->Connected());
    connection->Connect(QStringLiteral("nobody"), false);
    const QString refused = connection->ProcessJob(Task("CLIENTUPDATE", "get_resource_description"), false);
    EXPECT_TRUE(refused.startsWith("error:")) << refused.toStdString();
}

TEST_F(AppServerCorbaTest, JobsArePolledToTheEndOrCancelled)
{
    auto server = Start({"--set", "jobs.background=CLIENTUPDATE.compare_files", "--set", "jobs.step_delay_ms=20"});
    ASSERT_TRUE(server->Started());
    auto connection = ConnectTo(*server);
    Login(*connection);
    const QString compare = Task("CLIENTUPDATE", "compare_files", "timeout=\"0\"",
                                 "<FILE/><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>", true);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "polled to the end");
        const QString started = connection->ProcessJob(compare, true);
        ASSERT_TRUE(started.startsWith("job started:")) << started.toStdString();
        const int32_t job = started.mid(12).toInt();
        if (cancel) {
            EXPECT_TRUE(connection->CancelJob(job));
        }
        int polls = 0;
        for (;; ++polls) {
            const QVariant status = connection->GetJobStatus(job);
            ASSERT_EQ(status.typeId(), QMetaType::QString);
            const QString text = status.toString();
            const int total = support::ExtractVal(text, "global_work_amount=\"", "\"").toInt();
            const int done = support::ExtractVal(text, "global_completion_status=\"", "\"").toInt();
            if (done >= total)
                break;
            ASSERT_LT(polls, 400);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const QString result = connection->FetchJob(job);
        if (cancel) {
            EXPECT_TRUE(result.startsWith("error:")) << result.left(300).toStdString();
            EXPECT_TRUE(result.contains("code=\"9\"")) << result.left(300).toStdString();
        } else {
            EXPECT_GT(polls, 0);
            // 302 files: the packed result arrived unpacked.
            EXPECT_EQ(result.count("<FILE "), 302) << result.left(300).toStdString();
        }
    }
    // A job started through StartJob has a number and can be fetched.
    const int32_t job = connection->StartJob(Task("CLIENTUPDATE", "get_resource_description"));
    EXPECT_GT(job, 0);
    EXPECT_FALSE(connection->CancelJob(job + 1000)) << "no such job";
}

TEST_F(AppServerCorbaTest, AStoppedServerIsALostConnection)
{
    auto server = Start();
    ASSERT_TRUE(server->Started());
    auto connection = ConnectTo(*server);
    Login(*connection);
    server->Stop();
    for (const char* what : {"ProcessJob", "GetJobStatus"}) {
        SCOPED_TRACE(what);
        try {
            if (QByteArray(what) == "ProcessJob")
                connection->ProcessJob(AnonymousLogin, false);
            else
                connection->GetJobStatus(1);
            FAIL() << "no error";
        } catch (const errors::ENError& e) {
            EXPECT_EQ(e.Code(), errors::ENError::ServerConnectionLost);
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Нет соединения с сервером приложений.\r\r")))
                << e.what();
        }
    }
}

// A server that takes the connection and never answers: every call ends
// with the lost-connection error once the stall limit (the "StallTimeout"
// of the HTTP settings, here the library's call time-out) has passed, not at
// the 300 s of the default limit. The upper bound is ten times the limit,
// which only a call that ignores the setting reaches on a slow machine.
TEST_F(AppServerCorbaTest, AServerThatNeverAnswersIsALostConnectionAfterTheStallLimit)
{
    testkit::TScopedStallLimit keep;
    testkit::SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    auto ini = CorbaIni(QStringLiteral("Server=127.0.0.1:%1\n").arg(silent.Port()));
    ini.WriteString("HTTP", "StallTimeout", "1.5");
    TCorbaIntf connection(&ini);
    EXPECT_EQ(StallLimitMs(), 1500);
    connection.Connect(QStringLiteral("nobody"), false);
    const auto start = std::chrono::steady_clock::now();
    try {
        connection.ProcessJob(AnonymousLogin, false);
        FAIL() << "no error";
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Code(), errors::ENError::ServerConnectionLost);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Нет соединения с сервером приложений.\r\r"))) << e.what();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(10 * 1500));
}

namespace {

QString OrbOption(TCorbaIntf& connection, const char16_t* name)
{
    platform::TBStr value;
    platform::OleCheck(connection.Orb()->GetOption(platform::TBStr(QString::fromUtf16(name)).Get(), value.OutPtr()));
    return value.Text();
}

} // namespace

TEST_F(AppServerCorbaTest, TlsWithTheValuesOfTheCertificateProvider)
{
    testkit::TempDir certs;
    const auto c = testkit::TestCertificates::Generate(certs.Path());
    auto server = Start({"--set", "corba.certificate=" + c.ServerCert, "--set", "corba.private_key=" + c.ServerKey,
                         "--set", "corba.ca_file=" + c.CaCert});
    ASSERT_TRUE(server->Started());
    // The provider, a class of another library, is created by its name.
    support::RegisterComLibrary(QStringLiteral(UPDATER_TESTCOM_A));
    const testkit::TScopedEnv env[] = {{"UPDATER_TEST_SSL_CERT", c.ClientCert.toUtf8()},
                                       {"UPDATER_TEST_SSL_KEY", c.ClientKeyEncrypted.toUtf8()},
                                       {"UPDATER_TEST_SSL_PASS", c.ClientKeyPass.toUtf8()},
                                       {"UPDATER_TEST_SSL_CA", c.CaCert.toUtf8()}};
    const auto ini = CorbaIni("Server=" + server->CorbaServerEntry()
                              + "\nUseSSL=True\nSSLProvider=kstest.certprovider\n");

    // A certificate login gives the ORB no TLS values.
    {
        TCorbaIntf connection(&ini);
        connection.Connect(QStringLiteral("nobody"), true);
        EXPECT_EQ(OrbOption(connection, server::ORBOptionUseSSL), "0");
    }
    // The provider's four values reach the ORB, and the login runs over TLS.
    TCorbaIntf connection(&ini);
    connection.Connect(QStringLiteral("nobody"), false);
    EXPECT_EQ(OrbOption(connection, server::ORBOptionUseSSL), "1");
    EXPECT_EQ(OrbOption(connection, server::ORBOptionCertificate), c.ClientCert);
    EXPECT_EQ(OrbOption(connection, server::ORBOptionPrivateKey), c.ClientKeyEncrypted);
    EXPECT_EQ(OrbOption(connection, server::ORBOptionKeyPassword), "1") << "set, and never read back";
    EXPECT_EQ(OrbOption(connection, server::ORBOptionCAFile), c.CaCert);
    EXPECT_GT(Login(connection), 0);
    const QString description = connection.ProcessJob(Task("CLIENTUPDATE", "get_resource_description"), false);
    EXPECT_TRUE(description.startsWith("<CLIENTUPDATE")) << description.toStdString();

    // Without TLS the server is not reached.
    const auto plainIni = CorbaIni("Server=" + server->CorbaServerEntry() + "\n");
    TCorbaIntf plain(&plainIni);
    plain.Connect(QStringLiteral("nobody"), false);
    EXPECT_THROW(plain.ProcessJob(AnonymousLogin, false), errors::Exception);
}

// TLS is the connection's own: a second connection without TLS (an update
// server published without it) leaves the first one on TLS, and both keep
// talking, each in its own way, as the program switches between them.
TEST_F(AppServerCorbaTest, TlsStaysWithItsConnectionWhenAnotherConnectsWithout)
{
    testkit::TempDir certs;
    const auto c = testkit::TestCertificates::Generate(certs.Path());
    auto secureServer = Start({"--set", "corba.certificate=" + c.ServerCert, "--set",
                               "corba.private_key=" + c.ServerKey, "--set", "corba.ca_file=" + c.CaCert});
    auto plainServer = Start();
    ASSERT_TRUE(secureServer->Started());
    ASSERT_TRUE(plainServer->Started());
    support::RegisterComLibrary(QStringLiteral(UPDATER_TESTCOM_A));
    const testkit::TScopedEnv env[] = {{"UPDATER_TEST_SSL_CERT", c.ClientCert.toUtf8()},
                                       {"UPDATER_TEST_SSL_KEY", c.ClientKeyEncrypted.toUtf8()},
                                       {"UPDATER_TEST_SSL_PASS", c.ClientKeyPass.toUtf8()},
                                       {"UPDATER_TEST_SSL_CA", c.CaCert.toUtf8()}};
    const auto secureIni = CorbaIni("Server=" + secureServer->CorbaServerEntry()
                                    + "\nUseSSL=True\nSSLProvider=kstest.certprovider\n");
    const auto plainIni = CorbaIni("Server=" + plainServer->CorbaServerEntry() + "\n");
    const QString describe = Task("CLIENTUPDATE", "get_resource_description");

    TCorbaIntf main(&secureIni);
    main.Connect(QStringLiteral("nobody"), false);
    ASSERT_GT(Login(main), 0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The update server's connection, without TLS, set up (again).
        TCorbaIntf update(&plainIni);
        update.Connect(QStringLiteral("nobody"), false);
        EXPECT_EQ(OrbOption(update, server::ORBOptionUseSSL), "0");
        ASSERT_GT(Login(update), 0);
        EXPECT_TRUE(update.ProcessJob(describe, false).startsWith("<CLIENTUPDATE"));
        // Back to the main connection: still TLS, still answered.
        EXPECT_EQ(OrbOption(main, server::ORBOptionUseSSL), "1");
        EXPECT_EQ(OrbOption(main, server::ORBOptionCAFile), c.CaCert);
        const QString reply = main.ProcessJob(describe, false);
        EXPECT_TRUE(reply.startsWith("<CLIENTUPDATE")) << reply.left(300).toStdString();
        // And the update connection, used again after it, still plain.
        EXPECT_TRUE(update.ProcessJob(describe, false).startsWith("<CLIENTUPDATE"));
        update.Disconnect();
    }
}

namespace {

// The session over CORBA: the same fixture as the session tests over HTTP.
class SessionCorbaTest : public servertest::AppServerSession {
protected:
    static void SetUpTestSuite() { support::RegisterComLibrary(QStringLiteral(UPDATER_SERVINTF_PATH)); }
};

} // namespace

TEST_F(SessionCorbaTest, TheSessionTakesTheCorbaTransportForItsMode)
{
    PublishRelease(3);
    StartServer(
        QStringLiteral("[corba]\nenabled=1\n[jobs]\nbackground=CLIENTUPDATE.compare_files\nstep_delay_ms=20\n"));
    ASSERT_GT(Server->CorbaPort(), 0);
    const auto ini = support::TMemIniFile::FromText(
        "[SERVER]\nServerMode=CORBA\n[CORBA]\nServer=" + Server->CorbaServerEntry() + "\n");
    Session.Init(&ini);
    EXPECT_EQ(Session.ConnectionMode(), "CORBA");
    Session.OpenNoBody();
    ASSERT_TRUE(Session.Active());
    EXPECT_GT(Session.SessionID(), 0);
    const QString published = server::GetNServerTaskIntf(&Session, 1, QStringLiteral("CLIENTUPDATE"),
                                                         QStringLiteral("get_resource_description"))
                                  ->Exec();
    EXPECT_TRUE(published.startsWith("<CLIENTUPDATE")) << published.toStdString();
    // A job polled by the session through the task service.
    testkit::TRecordingPollWaits waits(5);
    const QString compared = CompareTask(5)->Exec();
    EXPECT_TRUE(compared.startsWith("<CLIENTUPDATE")) << compared.left(300).toStdString();
    EXPECT_FALSE(waits.Waits().empty());
    Session.Close(true);
    EXPECT_FALSE(Session.Active());
    EXPECT_TRUE(Server->LogText().contains("closed"));
}
