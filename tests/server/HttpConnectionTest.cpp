// The HTTP transport against a real wire server on 127.0.0.1 (and a real
// forward proxy): request forms and bodies, reply handling, job markers,
// errors for an unreachable server, library choice, proxy rules, TLS, and
// overlapping requests of one connection.
#include "server/DefaultConnectionParams.h"
#include "server/HttpConnection.h"
#include "server/HttpErrors.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "platform/Registry.h"
#include "support/ProcessSettings.h"
#include "support/Compression.h"
#include "support/IniFile.h"
#include "testkit/LoopbackHttpServer.h"
#include "testkit/LoopbackProxy.h"
#include "testkit/ScopedStallLimit.h"
#include "testkit/SilentServer.h"
#include "testkit/QtPrinters.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"
#include "testkit/TestCertificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace server;

namespace {

// What the wire server saw of one request.
struct TSeen {
    // The header values come from httplib's get_header_value, which yields an empty string for a
    // header the request lacks, so an empty field here means "not sent".
    std::string ContentType;
    std::string Body;
    // Binary requests name the method and session in these two headers; form requests carry them
    // only as body fields and leave both empty (checked right after the first form request).
    std::string MethodHeader;
    std::string SessionHeader;
    // A forwarding proxy adds Via, so a non-empty value is how the proxy cases tell a proxied
    // request from a direct one.
    std::string Via;
    // Only the per-request library sends "identity" here; the pooled one sends nothing, which
    // shows up as an empty string.
    std::string AcceptEncoding;
};

// A wire server: answers every POST to "/" with Reply(request) and records
// the last request.
class WireServer {
public:
    // Without a server argument the wire makes and owns a plain loopback server; given one (the
    // TLS server below), it borrows it and the caller must keep it alive. FServer's initializer
    // reads FOwned.get(), which works only because FOwned is declared first.
    explicit WireServer(testkit::LoopbackHttpServer* server = nullptr)
        : FOwned(server ? nullptr : std::make_unique<testkit::LoopbackHttpServer>()),
          FServer(server ? server : FOwned.get())
    {
        // The handler runs on the server's threads and captures this, so the wire must not go away
        // while requests can still arrive.
        FServer->Server().Post("/", [this](const httplib::Request& req, httplib::Response& res) {
            // The snapshot is taken before locking, so the lock covers only the two shared fields.
            TSeen seen{req.get_header_value("Content-Type"), req.body,
                       req.get_header_value("method"),       req.get_header_value("sessionid"),
                       req.get_header_value("Via"),          req.get_header_value("Accept-Encoding")};
            // Reply is copied while FLock is held and called after it is released, so a slow reply
            // handler never blocks Last() on the test thread.
            std::function<void(const httplib::Request&, httplib::Response&)> reply;
            {
                std::lock_guard lock(FLock);
                FLast = seen;
                reply = Reply;
            }
            // With no Reply set the answer is "<ok/>", which the client-certificate test expects
            // as the ProcessJob result.
            if (reply)
                reply(req, res);
            else
                res.set_content("<ok/>", "text/xml");
        });
        // Routes must be registered before Start, so the POST handler above is in place for the
        // first request.
        FServer->Start();
    }

    // Only the latest POST is kept, so callers read it right after the call under test; with
    // overlapping requests the last one to arrive wins.
    TSeen Last()
    {
        std::lock_guard lock(FLock);
        return FLast;
    }
    QString Url() const { return FServer->Url(); }
    int Port() const { return FServer->Port(); }

    // Tests assign this between calls; lambdas that capture loop variables by reference rely on
    // the request ending before the variable goes out of scope.
    std::function<void(const httplib::Request&, httplib::Response&)> Reply;

private:
    // Null when the server is borrowed; FServer then points at the caller's server and is never
    // null.
    std::unique_ptr<testkit::LoopbackHttpServer> FOwned;
    testkit::LoopbackHttpServer* FServer;
    // Guards FLast and the copy of Reply taken in the handler.
    std::mutex FLock;
    TSeen FLast;
};

support::TMemIniFile Settings(const QString& url, const QString& httpLines = {})
{
    return support::TMemIniFile::FromText("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + url + "\n" + httpLines);
}

// The parameter is the HttpLib setting value.
class HttpConnectionLibs : public ::testing::TestWithParam<QString> {};

} // namespace

// The suite spells the per-request library "winhttp", while the default-params test writes
// "WinHttp"; both are expected to send "identity", so the setting is matched without regard to
// case.
INSTANTIATE_TEST_SUITE_P(Both, HttpConnectionLibs, ::testing::Values("INDY", "winhttp"));

TEST_P(HttpConnectionLibs, FormRequestsCarryMethodSessionAndFields)
{
    WireServer wire;
    const auto ini = Settings(wire.Url(), "HttpLib=" + GetParam());
    TfxHTTPConnection connection(&ini);
    // The mode string comes from ServerMode in the [SERVER] section.
    EXPECT_EQ(connection.GetConnectionMode(), "HTTP");

    // Cyrillic letters, quotes, an apostrophe and an ampersand exercise every escaping rule of the
    // form body at once.
    const QString task = QString::fromUtf8("<task name=\"Обновление\" a='1&2'/>");
    // With compression off, the task goes as a url-encoded form rather than a binary body.
    connection.ProcessJob(task, false);
    EXPECT_EQ(wire.Last().ContentType, "application/x-www-form-urlencoded;charset=utf-8");
    // Every ASCII character except letters and digits is percent-escaped, "_" and "-" included
    // (%5F, %2D), while non-ASCII letters go as raw UTF-8 bytes. So "<" becomes %3C, a space %20
    // and "&" %26. The session is 0 before any SetSessionID.
    EXPECT_EQ(wire.Last().Body,
              "method=job%5Fprocess&sessionid=0&task=%3Ctask%20name%3D%22"
                  + QString::fromUtf8("Обновление").toStdString() + "%22%20a%3D%271%262%27%2F%3E");
    EXPECT_TRUE(wire.Last().MethodHeader.empty());

    // From here on the sessionid field of every form body carries 4711.
    connection.SetSessionID(4711);
    wire.Reply = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(QString::fromUtf8("<r><status global_task_name=\"шаг\"/></r>").toStdString(), "text/xml");
    };
    // The reply text comes back unchanged inside the QVariant, decoded as UTF-8 (the Cyrillic
    // attribute survives).
    const QVariant status = connection.GetJobStatus(17);
    EXPECT_EQ(wire.Last().Body, "method=job%5Fget%5Fstatus&sessionid=4711&job_id=17");
    EXPECT_EQ(status.toString(), QString::fromUtf8("<r><status global_task_name=\"шаг\"/></r>"));

    connection.FetchJob(-5);
    // A negative id keeps its sign, escaped like any other punctuation.
    EXPECT_EQ(wire.Last().Body, "method=job%5Ffetch&sessionid=4711&job_id=%2D5");
    connection.GetMetadata("Data_Set");
    EXPECT_EQ(wire.Last().Body, "method=get%5Fmetadata&sessionid=4711&provider_name=Data%5FSet");
    // Disconnect clears the session, so the next body carries sessionid=0 again.
    connection.Disconnect();
    connection.FetchJob(1);
    EXPECT_EQ(wire.Last().Body, "method=job%5Ffetch&sessionid=0&job_id=1");
    // Only the per-request library asks for the identity encoding.
    EXPECT_EQ(wire.Last().AcceptEncoding, GetParam() == "winhttp" ? "identity" : "");
}

// 8192 is the largest body sent raw; one byte more and it goes compressed.
TEST_P(HttpConnectionLibs, BinaryRequestsCompressAbove8192Bytes)
{
    WireServer wire;
    const auto ini = Settings(wire.Url(), "HttpLib=" + GetParam());
    TfxHTTPConnection connection(&ini);
    connection.SetSessionID(12);
    for (const int size : {8192, 8193}) {
        // ASCII 'x' makes characters and UTF-8 bytes coincide, so 8192 characters are exactly 8192
        // bytes either way.
        const QString task = QString(size, u'x');
        connection.ProcessJob(task, true);
        const TSeen seen = wire.Last();
        EXPECT_EQ(seen.ContentType, "application/octet-stream");
        // In header form the method keeps its underscore unescaped, unlike the %5F of the form
        // body.
        EXPECT_EQ(seen.MethodHeader, "job_process");
        EXPECT_EQ(seen.SessionHeader, "12");
        const QByteArray body = QByteArray::fromStdString(seen.Body);
        if (size == 8192) {
            EXPECT_EQ(body, task.toUtf8());
        } else {
            // A compressed body is the six-byte "gzipv2" marker followed by gzip data, which
            // mid(6) strips before decompressing.
            ASSERT_TRUE(body.startsWith("gzipv2"));
            EXPECT_EQ(support::GZipDecompress(body.mid(6)), task.toUtf8());
        }
    }
}

// Form and binary requests decode replies alike, so each reply is checked once with each.
TEST_P(HttpConnectionLibs, RepliesAndJobMarkers)
{
    WireServer wire;
    const auto ini = Settings(wire.Url(), "HttpLib=" + GetParam());
    TfxHTTPConnection connection(&ini);
    const struct {
        QByteArray Reply;
        QString Text;
    } replies[] = {
        {"gzipv2" + support::GZipCompress(QString::fromUtf8("<result>да</result>\r\n ").toUtf8()),
         QString::fromUtf8("<result>да</result>")},
        {"gzip-not-marked\r\n", "gzip-not-marked\r\n"},
        {"", ""},
    };
    // A marked reply is unpacked and loses its trailing "\r\n "; an unmarked one comes back byte
    // for byte, trailing CRLF included; an empty reply stays empty.
    for (const auto& r : replies) {
        // Capturing r by reference works because the array outlives each request made in the loop
        // body.
        wire.Reply = [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(r.Reply.toStdString(), "application/octet-stream");
        };
        EXPECT_EQ(connection.ProcessJob("<t/>", false), r.Text);
        EXPECT_EQ(connection.ProcessJob("<t/>", true), r.Text);
    }

    // Of the values tried, only ok="1" makes CancelJob report success; "0" and "-2" both give
    // false.
    const struct {
        std::string Reply;
        bool Ok;
    } cancels[] = {{"<r ok=\"1\"/>", true}, {"<r ok=\"0\"/>", false}, {"<r ok=\"-2\"/>", false}};
    for (const auto& c : cancels) {
        wire.Reply = [&](const httplib::Request&, httplib::Response& res) { res.set_content(c.Reply, "text/xml"); };
        EXPECT_EQ(connection.CancelJob(9), c.Ok) << c.Reply;
        // A cancel goes as a form request whatever the compression, with the id in a job_id field.
        EXPECT_EQ(wire.Last().Body, "method=job%5Fcancel&sessionid=0&job_id=9");
    }

    wire.Reply = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<r job_id=\"31337\" ok=\"x\"/>", "text/xml");
    };
    // StartJob reads only the job_id attribute, so the non-numeric ok attribute does not disturb
    // it.
    EXPECT_EQ(connection.StartJob("<t/>"), 31337);
    EXPECT_EQ(wire.Last().Body, "method=job%5Fstart&sessionid=0&task=%3Ct%2F%3E");
    // The same reply breaks CancelJob, which converts ok to a number and raises EConvertError on
    // "x".
    EXPECT_THROW(connection.CancelJob(1), errors::EConvertError);
    // A reply without a job_id attribute makes StartJob fail with the ExtractVal format error
    // quoted below.
    wire.Reply = [](const httplib::Request&, httplib::Response& res) { res.set_content("<r/>", "text/xml"); };
    try {
        connection.StartJob("<t/>");
        ADD_FAILURE() << "no error";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(e.Message(), "XMLPr.ExtractVal:\rXML format error!");
    }
    // The marker alone decides unpacking: "gzipv2" followed by bytes that are not gzip data raises
    // EDataError instead of returning the text.
    wire.Reply = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("gzipv2-damaged", "application/octet-stream");
    };
    EXPECT_THROW(connection.FetchJob(1), support::EDataError);
}

// Any status other than 200 is a failure, even a success-class 202.
TEST_P(HttpConnectionLibs, StatusOtherThan200Fails)
{
    WireServer wire;
    const auto ini = Settings(wire.Url(), "HttpLib=" + GetParam());
    TfxHTTPConnection connection(&ini);
    connection.SetSessionID(5);
    wire.Reply = [](const httplib::Request&, httplib::Response& res) { res.status = 202; };
    try {
        connection.FetchJob(1);
        ADD_FAILURE() << "no error";
    } catch (const errors::Exception& e) {
        // The message differs by library: the per-request one gives only the status text, the
        // pooled one the whole status line.
        EXPECT_EQ(e.Message(), GetParam() == "winhttp" ? "Accepted" : "HTTP/1.1 202 Accepted");
    }
    // A failed request leaves the session id as it was.
    EXPECT_EQ(connection.SessionID(), 5);
}

// The port from FreeLoopbackPort has no listener, so each connect attempt is refused.
TEST_P(HttpConnectionLibs, RefusedConnectionIsTheLostServerError)
{
    const auto ini = Settings(QStringLiteral("http://127.0.0.1:%1/").arg(testkit::FreeLoopbackPort()),
                              "HttpLib=" + GetParam());
    TfxHTTPConnection connection(&ini);
    for (const bool compress : {false, true}) {
        try {
            connection.ProcessJob("<t/>", compress);
            ADD_FAILURE() << "no error";
        } catch (const errors::ENError& e) {
            EXPECT_EQ(e.Code(), errors::ENError::ServerConnectionLost);
            EXPECT_TRUE(e.IsServerConnectionInvalid());
            // The prefix is 37 characters plus two "\r", 39 in all; a length above 40 proves the
            // library's own detail follows it.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Нет соединения с сервером приложений.\r\r")))
                << e.Message().toStdString();
            EXPECT_GT(e.Message().size(), 40);
        }
    }
}

// A server that takes the connection and never answers: the exchange ends
// with the lost-connection error once the stall limit has passed, not at the
// 300 s of the default limit. The upper bound is ten times the limit, which
// only an exchange that ignores the setting reaches on a slow machine.
TEST_P(HttpConnectionLibs, AServerThatNeverAnswersIsALostConnectionAfterTheStallLimit)
{
    // The stall limit is process-wide and building the connection sets it from StallTimeout, so
    // the guard puts back the previous limit when the test ends.
    testkit::TScopedStallLimit keep;
    testkit::SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    const auto ini = Settings(silent.Url(), "HttpLib=" + GetParam() + "\nStallTimeout=1.5\n");
    TfxHTTPConnection connection(&ini);
    // "1.5" seconds from the settings becomes 1500 ms as soon as the connection is constructed.
    EXPECT_EQ(StallLimitMs(), 1500);
    const auto start = std::chrono::steady_clock::now();
    try {
        connection.ProcessJob("<t/>", false);
        ADD_FAILURE() << "no error";
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Code(), errors::ENError::ServerConnectionLost);
        EXPECT_TRUE(e.IsServerConnectionInvalid());
        // The library's detail names the limit in seconds; the per-request library also appends
        // its error code.
        EXPECT_EQ(e.Message(),
                  QString::fromUtf8("Нет соединения с сервером приложений.\r\r") + "The server sent nothing for 1.5 s"
                      + (GetParam() == "winhttp" ? "\rError code: -2147012894" : ""))
            << e.Message().toStdString();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(10 * 1500));
}

// The limit is process-wide, so the guard restores it after this test changes it several times.
TEST(HttpConnection, StallTimeoutSetting)
{
    testkit::TScopedStallLimit keep;
    // Zero stands for "not set", which reads back as the 300 s default.
    SetStallLimitMs(0);
    EXPECT_EQ(StallLimitMs(), 300000) << "300 s unless the settings say otherwise";
    // Rows run in order and depend on it: text is trimmed (" 0.25 " gives 250), empty or
    // non-numeric text leaves the previous 250 in place, zero or a negative value gives the
    // default, and 600 s is taken as is.
    for (const auto& [text, ms] : std::vector<std::pair<QString, int64_t>>{
             {"2", 2000}, {" 0.25 ", 250}, {"", 250}, {"soon", 250}, {"0", 300000}, {"-5", 300000}, {"600", 600000}}) {
        SetStallLimitText(text);
        EXPECT_EQ(StallLimitMs(), ms) << text.toStdString();
    }
}

// tinyproxy, a Linux program.
TEST(HttpConnectionLinuxOnlyTest, ProxyRules)
{
    WireServer wire;
    testkit::LoopbackProxy open;
    testkit::LoopbackProxy guarded("bob", "pa55");
    ASSERT_TRUE(open.Running() && guarded.Running());
    const QString openPort = QString::number(open.Port());
    const QString guardedPort = QString::number(guarded.Port());

    // The guard is held for the whole test so the system proxy value written below stays in place
    // for every case.
    const testkit::TScopedRegistry registryDir;
    {
        platform::TRegistry registry;
        registry.SetRootKey(platform::RegRoot::CurrentUser);
        ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", true));
        // The spaces around host and port are deliberate: the fourth case uses this value and
        // expects it to work as written.
        registry.WriteString("ProxyServer", " 127.0.0.1 : " + openPort);
    }

    // Read by the cases: no ProxyEnable counts as enabled, "1" disables, and only "true" in any
    // case enables. An enabled proxy with no ProxyServer falls back to the system value and
    // ignores ProxyPort. Of the authentication values tried, only "manual" gets the configured
    // credentials through the guarded proxy.
    const struct {
        QString Lines;
        bool Proxied; // the request went through a proxy
        bool Fails; // the guarded proxy refused it
    } cases[] = {
        {"ProxyServer=127.0.0.1\nProxyPort=" + openPort, true, false},
        {"ProxyEnable=FALSE\nProxyServer=127.0.0.1\nProxyPort=" + openPort, false, false},
        {"ProxyEnable=1\nProxyServer=127.0.0.1\nProxyPort=" + openPort, false, false},
        {"ProxyEnable=true\nProxyPort=1", true, false}, // the user's system proxy
        {"ProxyEnable=TRUE\nProxyServer=127.0.0.1\nProxyPort=" + guardedPort
             + "\nProxyAuthentication=manual\nProxyUser=bob\nProxyPassword=pa55",
         true, false},
        {"ProxyServer=127.0.0.1\nProxyPort=" + guardedPort
             + "\nProxyAuthentication=TRUE\nProxyUser=bob\nProxyPassword=wrong",
         true, true},
        {"ProxyServer=127.0.0.1\nProxyPort=" + guardedPort
             + "\nProxyAuthentication=Basic\nProxyUser=bob\nProxyPassword=pa55",
         true, true},
        {"ProxyServer=127.0.0.1\nProxyPort=" + guardedPort + "\nProxyUser=bob\nProxyPassword=pa55", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines.toStdString());
        const auto ini = Settings(wire.Url(), c.Lines);
        TfxHTTPConnection connection(&ini);
        // A refused case throws, so there is no Via header to check.
        if (c.Fails) {
            EXPECT_THROW(connection.FetchJob(1), errors::Exception);
            continue;
        }
        connection.FetchJob(1);
        // Via is non-empty exactly when a proxy forwarded the request.
        EXPECT_EQ(!wire.Last().Via.empty(), c.Proxied);
    }

    // What the rules set on the request object.
    const auto other = Settings(wire.Url(), "ProxyServer=h\nProxyPort=8\nProxyAuthentication=NTLM\nProxyUser=u");
    // HTTP() exposes the request object the settings were applied to.
    TfxHTTPConnection connection(&other);
    EXPECT_EQ(connection.HTTP()->GetProxyServer(), "h");
    EXPECT_EQ(connection.HTTP()->GetProxyPort(), "8");
    // With "NTLM" neither automatic proxy authentication nor the configured user name reaches the
    // request.
    EXPECT_FALSE(connection.HTTP()->GetProxyAutoAuth());
    EXPECT_EQ(connection.HTTP()->GetProxyUserName(), "");
}

// The TLS server is built with the CA certificate, so the exchange succeeds only if the client
// presents a certificate from that CA and can open its encrypted key with the configured pass
// phrase.
TEST(HttpConnection, ClientCertificateSettings)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    testkit::LoopbackHttpServer tls(certs.ServerCert, certs.ServerKey, certs.CaCert);
    // The wire borrows the TLS server and answers with its default "<ok/>".
    WireServer wire(&tls);
    const auto ini = Settings(wire.Url(),
                              "ClientCertificate=" + certs.ClientCert + "\nClientPrivateKey=" + certs.ClientKeyEncrypted
                                  + "\nClientPrivateKeyPass=" + certs.ClientKeyPass
                                  + "\nCACertificate=" + certs.CaCert);
    TfxHTTPConnection connection(&ini);
    EXPECT_EQ(connection.ProcessJob("<t/>", false), "<ok/>");
}

// One connection is shared by a thread doing binary requests and the main thread doing form
// cancels, 100 each, so their headers would mix if request state were shared.
TEST(HttpConnection, OverlappingRequestsKeepTheirOwnHeaders)
{
    WireServer wire;
    std::atomic<int> mixed{0};
    wire.Reply = [&](const httplib::Request& req, httplib::Response& res) {
        // rfind(prefix, 0) == 0 is a starts-with test; a request counts as mixed when a form body
        // carries a method header or a binary body lacks one.
        const bool form = req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
        if (form == req.has_header("method"))
            ++mixed;
        // One reply suits both kinds: CancelJob parses ok="1" and the ProcessJob result is
        // ignored.
        res.set_content("<r ok=\"1\"/>", "text/xml");
    };
    const auto ini = Settings(wire.Url());
    TfxHTTPConnection connection(&ini);
    std::thread binary([&] {
        for (int i = 0; i < 100; ++i)
            connection.ProcessJob("<t/>", true);
    });
    for (int i = 0; i < 100; ++i)
        connection.CancelJob(i);
    binary.join();
    EXPECT_EQ(mixed.load(), 0);
}

// The result is a sorted "name=value" list: [COMMON] and [SERVER] are merged with the section
// ServerMode selects (case-blind, "http" picks [HTTP]). Without ServerMode, [CORBA] is used and
// "ServerMode=CORBA" added; an empty ServerMode adds no section. Lines that differ only in case
// collapse to one, and a file without sections is taken line by line with CR stripped.
TEST(DefaultConnectionParams, MergesSectionsOfTheSettingsFile)
{
    testkit::TempDir dir;
    const struct {
        QByteArray File;
        QStringList Expected;
    } cases[] = {
        {"[COMMON]\nLibPath=a\n[SERVER]\nServerMode=http\n[HTTP]\nURL=http://x/\n[CORBA]\nServer=c\n",
         {"LibPath=a", "ServerMode=http", "URL=http://x/"}},
        {"[SERVER]\nInteractive=1\n[CORBA]\nServer=host:2001\n",
         {"Interactive=1", "Server=host:2001", "ServerMode=CORBA"}},
        {"[COMMON]\nKey=b\nkey=b\n[SERVER]\nKey=a\nServerMode=\n", {"Key=a", "Key=b", "ServerMode="}},
        {"ServerMode=HTTP\r\nURL=http://plain/\r\n", {"ServerMode=HTTP", "URL=http://plain/"}},
    };
    // Files are named conn0 to conn3 in table order, so conn2 is the case with the duplicated Key
    // lines.
    int i = 0;
    for (const auto& c : cases) {
        const QString file = dir.Write(QStringLiteral("conn%1.ini").arg(i++), c.File);
        EXPECT_EQ(LoadDefaultConnectionParams(file), c.Expected) << c.File.toStdString();
    }
    const QStringList merged = LoadDefaultConnectionParams(dir.File("conn2.ini"));
    // Names are looked up without regard to case and the first entry in list order wins, so "KEY"
    // finds "Key=a" before "Key=b".
    EXPECT_EQ(LookupConnectionParam(merged, "KEY"), "a");
    EXPECT_EQ(LookupConnectionParam(merged, "missing"), "");
    // A missing file raises rather than giving an empty list.
    EXPECT_THROW(LoadDefaultConnectionParams(dir.File("missing.ini")), errors::Exception);
}

TEST(DefaultConnectionParams, ConnectionWithoutSettingsUsesThem)
{
    WireServer wire;
    testkit::TempDir dir;
    const QString file = dir.Write(
        "Zuv2Clnt.ini", "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + wire.Url().toUtf8() + "\nHttpLib=WinHttp\n");
    // The ini file is named only while the connection is made.
    const auto connection = [&] {
        // The guard restores the process settings when the lambda returns, so the ini name is set
        // only while the default constructor runs and reads it.
        const testkit::TScopedProcessSettings settings;
        support::SetIniFileName(file);
        return std::make_unique<TfxHTTPConnection>();
    }();
    EXPECT_EQ(connection->URL(), wire.Url());
    // The default parameters are still expected to answer after the ini name is gone, and the
    // lookup ignores case.
    EXPECT_EQ(GetDefaultConnectionParam("servermode"), "HTTP");
    connection->FetchJob(3);
    // "WinHttp" from the file selects the per-request library, recognised by its identity
    // encoding.
    EXPECT_EQ(wire.Last().AcceptEncoding, "identity");
}
