// The HTTP libraries (the pooled one, the system's, and the Qt one where that
// is not the system's) and the request layer against real servers on
// 127.0.0.1: redirects, statuses, headers and cookies, refused connections,
// the pool of the default library, real forward proxies, TLS with a client
// certificate, and the stall limit of the system's library.
#include "server/HttpErrors.h"
#include "server/HttpLibCurl.h"
#include "server/HttpLibQt.h"
#include "server/HttpLibTable.h"
#include "server/HttpRequest.h"
#include "server/StallLimit.h"
#include "server/SystemHttpLib.h"

#include "platform/PlatformErrors.h"
#include "testkit/CountingKeyPassPrompt.h"
#include "testkit/ForwardProxy.h"
#include "testkit/LoopbackHttpServer.h"
#include "testkit/LoopbackProxy.h"
#include "testkit/QtPrinters.h"
#include "testkit/ScopedStallLimit.h"
#include "testkit/SilentServer.h"
#include "testkit/TempDir.h"
#include "testkit/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <QSslConfiguration>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace server;
using testkit::LoopbackHttpServer;

namespace {

// A library by its setting value, or "QT": the Qt library itself, which
// "WINHTTP" is on Linux only.
IfxHttpLibPtr MakeLib(const std::string& name)
{
    // Every name other than "QT" goes through CreateHttpLib, the same table the settings use.
    return name == "QT" ? CreateQtHttpLib() : CreateHttpLib(QString::fromStdString(name));
}

QByteArray Body(const IfxHttpResponsePtr& response) { return ReadDocument(*response); }

// Echo of what the server received, one "name: value" per line.
void Echo(const httplib::Request& req, httplib::Response& res)
{
    // An absent header prints as "Name: \n" with an empty value, which the proxy tests use to
    // prove a request went direct.
    std::string text = "method: " + req.method + "\nbody: " + req.body + "\n";
    for (const char* name : {"Accept", "Content-Type", "Cookie", "X-Extra", "Via", "Accept-Encoding"})
        text += std::string(name) + ": " + req.get_header_value(name) + "\n";
    // Every echo sets a cookie, so tests can check cookie collection after a redirect.
    res.set_header("Set-Cookie", "sid=42");
    res.set_content(text, "text/plain");
}

class HttpLibs : public ::testing::TestWithParam<std::string> {};

} // namespace

// The parameter is a setting value for CreateHttpLib, or "QT" for the Qt library itself.
INSTANTIATE_TEST_SUITE_P(Each, HttpLibs, ::testing::Values("INDY", "WINHTTP", "QT"));

TEST_P(HttpLibs, FollowsRedirectsToTheTrimmedLocationWithSameMethodAndBody)
{
    LoopbackHttpServer server;
    std::atomic<int> loops{0};
    server.Server().Post("/moved", [&](const httplib::Request&, httplib::Response& res) {
        // The padded Location checks that the target is trimmed before it is followed.
        res.status = 302;
        res.set_header("Location", "   " + server.Url("/final").toStdString() + "  ");
    });
    server.Server().Post("/final", Echo);
    server.Server().Post("/loop", [&](const httplib::Request&, httplib::Response& res) {
        // Counts every request that reaches the self-redirecting route.
        ++loops;
        res.status = 301;
        res.set_header("Location", server.Url("/loop").toStdString());
    });
    server.Start();

    IfxHttpRequestPtr http = CreateHttpRequest(MakeLib(GetParam()));
    // A custom header is written "Name=value" and sent as "Name: value"; the value may contain
    // spaces.
    http->GetCustomHeaders().append("X-Extra=one two");
    IfxHttpResponsePtr response;
    // The third argument is the cookie string, sent in the Cookie header; the checks below show
    // the form body, content type and cookies all survive the 302.
    ASSERT_TRUE(http->PostForm(server.Url("/moved"), "a=1&b=%20", "c1=v1; c2=v2", response));
    const QByteArray body = Body(response);
    EXPECT_TRUE(body.contains("method: POST\nbody: a=1&b=%20\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("Content-Type: application/x-www-form-urlencoded;charset=utf-8\n"));
    EXPECT_TRUE(body.contains("c1=v1") && body.contains("c2=v2")) << body.toStdString();
    EXPECT_TRUE(body.contains("X-Extra: one two\n"));
    EXPECT_TRUE(response->GetCookies().contains("sid=42")) << response->GetCookies().toStdString();
    // The header name is given in lower case while the server sends "Content-Type", so the lookup
    // ignores case; trimmed() drops the space left after the colon.
    EXPECT_EQ(HeaderValue(response->GetHeaders(), "content-type").trimmed(), "text/plain");

    ASSERT_FALSE(http->Post(server.Url("/loop"), "data", {}, response));
    // Five requests reach the route before Post gives up and returns false, leaving the last 301
    // in response.
    EXPECT_EQ(loops.load(), 5);
    EXPECT_EQ(response->GetStatusCode(), 301);
}

TEST_P(HttpLibs, RefusedConnectionIsTheCannotConnectCategory)
{
    const int port = testkit::FreeLoopbackPort();
    IfxHttpRequestPtr http = CreateHttpRequest(MakeLib(GetParam()));
    IfxHttpResponsePtr response;
    try {
        http->PostForm(QStringLiteral("http://127.0.0.1:%1/").arg(port), "a=1", {}, response);
        FAIL() << "no error";
    } catch (const errors::Exception& e) {
        // SameError matches by category, so a refused connect counts as cannot-connect in each
        // library.
        EXPECT_TRUE(http->SameError(e, HttpErrCannotConnect)) << e.Message().toStdString();
        EXPECT_FALSE(http->SameError(e, 900));
        // The pooled library raises its own error type; the others raise EComError with the shared
        // cannot-connect code and append it to the message.
        if (GetParam() != "INDY") {
            const auto* com = dynamic_cast<const errors::EComError*>(&e);
            ASSERT_NE(com, nullptr);
            EXPECT_EQ(com->ErrorCode(), WinHttpErrCannotConnect);
            EXPECT_TRUE(e.Message().endsWith("\rError code: -2147012867")) << e.Message().toStdString();
        }
    }
    // An exception with no code never matches a category.
    EXPECT_FALSE(http->SameError(errors::Exception("other"), HttpErrCannotConnect));
}

TEST_P(HttpLibs, ErrorStatuses)
{
    LoopbackHttpServer server;
    server.Server().Post("/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("broken", "text/plain");
    });
    server.Server().Post("/accepted", [](const httplib::Request&, httplib::Response& res) { res.status = 202; });
    server.Start();
    IfxHttpRequestPtr http = CreateHttpRequest(MakeLib(GetParam()));
    IfxHttpResponsePtr response;
    // A 202 is not an exception in any library: Post returns false and the status is kept in
    // response.
    EXPECT_FALSE(http->Post(server.Url("/accepted"), "x", {}, response));
    EXPECT_EQ(response->GetStatusCode(), 202);
    // On a 500 the non-pooled libraries return false with status, text and body; the pooled one
    // raises EHttpProtocolError carrying the status line and code.
    if (GetParam() != "INDY") {
        EXPECT_FALSE(http->Post(server.Url("/fail"), "x", {}, response));
        EXPECT_EQ(response->GetStatusCode(), 500);
        EXPECT_EQ(response->GetStatusText(), "Internal Server Error");
        EXPECT_EQ(Body(response), "broken");
    } else {
        try {
            http->Post(server.Url("/fail"), "x", {}, response);
            FAIL() << "no error";
        } catch (const EHttpProtocolError& e) {
            EXPECT_EQ(e.Message(), "HTTP/1.1 500 Internal Server Error");
            EXPECT_EQ(e.ErrorCode(), 500);
            EXPECT_FALSE(http->SameError(e, HttpErrCannotConnect));
        }
        // The client stays usable after the failure.
        EXPECT_FALSE(http->Post(server.Url("/accepted"), "x", {}, response));
    }
}

TEST(IndyHttpLib, RefusesUnsupportedRequestForms)
{
    // The refusals happen before any connection is attempted, so the port-1 URL is never
    // contacted.
    IfxHttpLibPtr lib = CreateCurlHttpLib();
    TfxHttpRequestParams params;
    params.Init("GET", "http://127.0.0.1:1/");
    params.URLData = "body";
    const struct {
        QString Method;
        QByteArray Data;
        QString Message;
    } cases[] = {
        {"GET", "body", "not impemented"},
        {"PUT", "", "HTTP (INDY): invalid request method \"PUT\""},
    };
    for (const auto& c : cases) {
        params.Init(c.Method, "http://127.0.0.1:1/");
        params.URLData = c.Data;
        try {
            lib->DoRequest(params);
            ADD_FAILURE() << "no error for " << c.Method.toStdString();
        } catch (const errors::Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST(IndyHttpLib, OverlappingRequestsUseTwoPooledConnections)
{
    LoopbackHttpServer server;
    std::mutex lock;
    std::condition_variable arrived;
    int waiting = 0;
    // A "wait" request blocks until a second one arrives, at most 10 s, so two requests are in
    // flight together and need two separate TCP connections.
    server.Server().Post("/port", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.body == "wait") {
            std::unique_lock guard(lock);
            ++waiting;
            arrived.notify_all();
            arrived.wait_for(guard, std::chrono::seconds(10), [&] { return waiting >= 2; });
        }
        // The client's source port identifies the pooled connection that carried the request.
        res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    server.Start();

    IfxHttpRequestPtr http = CreateHttpRequest(CreateCurlHttpLib());
    auto portOf = [&](const QByteArray& body) {
        IfxHttpResponsePtr response;
        EXPECT_TRUE(http->Post(server.Url("/port"), body, {}, response));
        // A failed Post leaves response empty and gives -1, which never equals a real port.
        return response ? Body(response).toInt() : -1;
    };
    int first = 0;
    int second = 0;
    std::thread a([&] { first = portOf("wait"); });
    std::thread b([&] { second = portOf("wait"); });
    a.join();
    b.join();
    EXPECT_EQ(waiting, 2);
    EXPECT_NE(first, second);
    // Both are free now: the most recently added one is taken, and kept.
    const int later = portOf("now");
    EXPECT_TRUE(later == first || later == second);
    // A second request right after gets the same connection, so a free pooled connection is reused
    // rather than replaced.
    EXPECT_EQ(portOf("again"), later);
}

// tinyproxy, a Linux program.
TEST(IndyHttpLibLinuxOnlyTest, GoesThroughARealProxy)
{
    LoopbackHttpServer server;
    server.Server().Post("/echo", Echo);
    server.Start();
    testkit::LoopbackProxy open;
    testkit::LoopbackProxy guarded("alice", "s3cret");
    ASSERT_TRUE(open.Running() && guarded.Running());

    IfxHttpRequestPtr http = CreateHttpRequest(CreateCurlHttpLib());
    IfxHttpResponsePtr response;
    ASSERT_TRUE(http->Post(server.Url("/echo"), "x", {}, response));
    // Echo prints an empty Via when no proxy forwarded the request.
    EXPECT_TRUE(Body(response).contains("Via: \n")) << "direct request went through a proxy";

    http->SetProxyServer("127.0.0.1");
    http->SetProxyPort(QString::number(open.Port()));
    // The open proxy needs no credentials; automatic authentication is set only to show it does
    // not get in the way.
    http->SetProxyAutoAuth(true);
    ASSERT_TRUE(http->Post(server.Url("/echo"), "x", {}, response));
    EXPECT_TRUE(Body(response).contains("tinyproxy")) << Body(response).toStdString();

    http->SetProxyPort(QString::number(guarded.Port()));
    http->SetProxyAutoAuth(false);
    http->SetProxyUserName("alice");
    http->SetProxyPassword("s3cret");
    ASSERT_TRUE(http->Post(server.Url("/echo"), "x", {}, response));
    EXPECT_TRUE(Body(response).contains("tinyproxy"));

    // This proxy answers wrong credentials with an error status and drops
    // the connection: either way the request fails.
    http->SetProxyPassword("wrong");
    EXPECT_THROW(http->Post(server.Url("/echo"), "x", {}, response), errors::Exception);

    // A port that is not a number means port 80.
    http->SetProxyPort("http");
    try {
        http->Post(server.Url("/echo"), "x", {}, response);
        // If something does answer on port 80 the request must still not reach the echo route, so
        // only a 200 counts as failure.
        EXPECT_NE(response->GetStatusCode(), 200) << "something answers on port 80";
    } catch (const EHttpSocketError& e) {
        // The socket error names the port actually used, which proves the non-numeric value became
        // 80.
        EXPECT_TRUE(e.Message().contains("port 80")) << e.Message().toStdString();
    }
}

TEST(IndyHttpLib, ClientCertificateWithEncryptedKey)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    LoopbackHttpServer server(certs.ServerCert, certs.ServerKey, certs.CaCert);
    std::mutex lock;
    std::condition_variable arrived;
    int waiting = 0;
    // The same two-request wait as the pool test, here forcing a second pooled TLS connection.
    server.Server().Post("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.body == "wait") {
            std::unique_lock guard(lock);
            ++waiting;
            arrived.notify_all();
            arrived.wait_for(guard, std::chrono::seconds(10), [&] { return waiting >= 2; });
        }
        res.set_content("hello " + req.body, "text/plain");
    });
    server.Start();

    // Pass phrase configured: nobody is asked.
    testkit::CountingKeyPassPrompt prompt(certs.ClientKeyPass);
    // The hook points the library at the counting prompt for this scope only.
    const platform::TScopedHook<IKeyPassPrompt> installed(KeyPassPromptHook(), &prompt);
    IfxHttpLibPtr lib = CreateCurlHttpLib();
    // The arguments are client certificate, private key, key pass phrase and CA certificate, in
    // that order.
    lib->SSLConfigure(certs.ClientCert, certs.ClientKeyEncrypted, certs.ClientKeyPass, certs.CaCert);
    IfxHttpRequestPtr http = CreateHttpRequest(lib);
    IfxHttpResponsePtr response;
    ASSERT_TRUE(http->Post(server.Url("/hello"), "tls", {}, response));
    EXPECT_EQ(Body(response), "hello tls");
    EXPECT_EQ(prompt.Count(), 0);
    // Settings given later reach only connections made later: the pooled
    // connection keeps its own TLS set-up.
    lib->SSLConfigure({}, {}, {}, certs.ClientCert);
    // The later call passes a client certificate as the CA, which would break a new connection;
    // this request still succeeds on the pooled one.
    ASSERT_TRUE(http->Post(server.Url("/hello"), "kept", {}, response));
    EXPECT_EQ(Body(response), "hello kept");

    // No pass phrase: asked once per pooled connection.
    lib = CreateCurlHttpLib();
    lib->SSLConfigure(certs.ClientCert, certs.ClientKeyEncrypted, {}, certs.CaCert);
    http = CreateHttpRequest(lib);
    // Both requests use the same pooled connection, so the pass phrase is asked for only once.
    ASSERT_TRUE(http->Post(server.Url("/hello"), "one", {}, response));
    ASSERT_TRUE(http->Post(server.Url("/hello"), "two", {}, response));
    EXPECT_EQ(prompt.Count(), 1);
    EXPECT_EQ(prompt.LastCaption(), QString::fromUtf8("Запрос пароля на использование ключа"));
    EXPECT_EQ(prompt.LastPrompt(), QString::fromUtf8("Пароль для защиты ключа"));
    // Two requests held open together force a second pooled connection, which asks for the pass
    // phrase again and brings the count to two.
    std::thread a([&] {
        IfxHttpResponsePtr r;
        EXPECT_TRUE(http->Post(server.Url("/hello"), "wait", {}, r));
    });
    std::thread b([&] {
        IfxHttpResponsePtr r;
        EXPECT_TRUE(http->Post(server.Url("/hello"), "wait", {}, r));
    });
    a.join();
    b.join();
    EXPECT_EQ(prompt.Count(), 2);

    // A prompt that raises (the user cancelled) ends the request with its
    // error; the pooled connection asks again on its next request.
    {
        // This prompt raises instead of answering when asked.
        testkit::CancellingKeyPassPrompt cancelling(certs.ClientKeyPass);
        const platform::TScopedHook<IKeyPassPrompt> cancels(KeyPassPromptHook(), &cancelling);
        lib = CreateCurlHttpLib();
        lib->SSLConfigure(certs.ClientCert, certs.ClientKeyEncrypted, {}, certs.CaCert);
        http = CreateHttpRequest(lib);
        EXPECT_THROW(http->Post(server.Url("/hello"), "x", {}, response), errors::EAbort);
        // The failure is not remembered: the next request asks again and is expected to succeed.
        ASSERT_TRUE(http->Post(server.Url("/hello"), "again", {}, response));
        EXPECT_EQ(Body(response), "hello again");
    }

    // Without a client certificate, or trusting another CA, the exchange fails.
    const struct {
        QString Cert;
        QString Ca;
    } failing[] = {{{}, certs.CaCert}, {certs.ClientCert, certs.ClientCert}};
    for (const auto& f : failing) {
        lib = CreateCurlHttpLib();
        lib->SSLConfigure(f.Cert, certs.ClientKeyEncrypted, certs.ClientKeyPass, f.Ca);
        http = CreateHttpRequest(lib);
        EXPECT_THROW(http->Post(server.Url("/hello"), "x", {}, response), EHttpSocketError);
    }
}

TEST(WinHttpLib, ClientCertificateFromAFile)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    LoopbackHttpServer server(certs.ServerCert, certs.ServerKey, certs.CaCert);
    server.Server().Post("/hello", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("hello " + req.get_header_value("Accept-Encoding"), "text/plain");
    });
    server.Start();

    // The default TLS set-up trusts the test CA for this test only.
    const struct TRestore {
        // Saved is restored in the destructor, so the changed default configuration is undone even
        // when an assertion leaves the test early.
        const QSslConfiguration Saved = QSslConfiguration::defaultConfiguration();
        ~TRestore() { QSslConfiguration::setDefaultConfiguration(Saved); }
    } restore;
    QSslConfiguration trusting = restore.Saved;
    trusting.addCaCertificates(certs.CaCert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    for (const QString& location : {certs.ClientPem, certs.ClientP12}) {
        IfxHttpLibPtr lib = CreateQtHttpLib();
        // The certificate location alone is expected to be enough for both the PEM and the PKCS#12
        // file; the other three arguments are dummy text.
        lib->SSLConfigure(location, "ignored", "ignored", "ignored");
        IfxHttpRequestPtr http = CreateHttpRequest(lib);
        IfxHttpResponsePtr response;
        EXPECT_TRUE(http->Post(server.Url("/hello"), "x", {}, response)) << location.toStdString();
        if (response) {
            // The echoed Accept-Encoding shows this library asks for the identity encoding.
            EXPECT_EQ(Body(response), "hello identity");
        }
    }
    IfxHttpRequestPtr anonymous = CreateHttpRequest(CreateQtHttpLib());
    IfxHttpResponsePtr response;
    // Without a client certificate the server refuses the handshake.
    EXPECT_THROW(anonymous->Post(server.Url("/hello"), "x", {}, response), errors::EComError);
}

TEST(WinHttpLib, CallersPendingEventsWaitForTheRequest)
{
    LoopbackHttpServer server;
    server.Server().Post("/slow", [](const httplib::Request&, httplib::Response& res) {
        // The delay keeps the request open long enough for a pending event loop to run the queued
        // call.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        res.set_content("done", "text/plain");
    });
    server.Start();
    bool ran = false;
    // The call is queued before the request starts; it must still be pending when Post returns, so
    // the library does not run the caller's events while it waits.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    IfxHttpRequestPtr http = CreateHttpRequest(CreateQtHttpLib());
    IfxHttpResponsePtr response;
    ASSERT_TRUE(http->Post(server.Url("/slow"), "x", {}, response));
    EXPECT_EQ(Body(response), "done");
    EXPECT_FALSE(ran) << "a queued call ran in the middle of the request";
    // Processing events afterwards runs the queued call, proving it was only postponed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_P(HttpLibs, OnlyHttpAndHttpsUrlsAreServed)
{
    testkit::TempDir dir;
    const QString file = dir.Write("local.txt", "local secret");
    IfxHttpRequestPtr http = CreateHttpRequest(MakeLib(GetParam()));
    IfxHttpResponsePtr response;
    QString text;
    // A local file URL and an ftp URL are both refused by Post and by GetText.
    for (const QString& url : {QUrl::fromLocalFile(file).toString(), QStringLiteral("ftp://127.0.0.1:1/x")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_THROW(http->Post(url, "x", {}, response), errors::Exception);
        EXPECT_THROW(http->GetText(url, text), errors::Exception);
    }
    // A refused GetText leaves its output text untouched.
    EXPECT_EQ(text, "");
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The file still holds its contents, so nothing was written to it.
    EXPECT_EQ(check.readAll(), "local secret");
}

// A server that takes the connection and says nothing: the exchange ends
// with the time-out code once the stall limit has passed, in the cannot-
// connect category.
TEST(SystemHttpLib, SilenceForTheStallLimitIsATimeOut)
{
    const testkit::TScopedStallLimit keep;
    // 700 ms keeps the wait short; the guard above restores the previous process-wide limit.
    SetStallLimitMs(700);
    testkit::SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    IfxHttpLibPtr lib = CreateSystemHttpLib();
    TfxHttpRequestParams params;
    params.Init("POST", silent.Url());
    params.URLData = "x";
    const auto start = std::chrono::steady_clock::now();
    try {
        lib->DoRequest(params);
        FAIL() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.ErrorCode(), WinHttpErrTimeout);
        // The message gives the limit in seconds, 700 ms as "0.7 s", followed by the error code.
        EXPECT_EQ(e.Message(), "The server sent nothing for 0.7 s\rError code: -2147012894");
        // A time-out falls in the cannot-connect category, like a refused connection.
        EXPECT_TRUE(lib->SameError(e, HttpErrCannotConnect));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
}

// The record's named proxy, open or asking for basic credentials: the
// request goes through it with the right ones; with none, wrong ones, or
// the user's own (which this proxy does not take) it is refused, by a 407
// handed back or by the proxy-authentication error.
TEST(SystemHttpLib, GoesThroughTheNamedProxy)
{
    LoopbackHttpServer server;
    server.Server().Post("/echo", Echo);
    server.Start();
    testkit::ForwardProxy open;
    testkit::ForwardProxy guarded("alice", "s3cret");
    IfxHttpLibPtr lib = CreateSystemHttpLib();
    TfxHttpRequestParams params;
    params.Init("POST", server.Url("/echo"));
    params.URLData = "x";
    // The first request has no proxy set and must arrive without a Via header.
    EXPECT_TRUE(Body(lib->DoRequest(params)).contains("Via: \n")) << "a direct request went through a proxy";

    const struct {
        const testkit::ForwardProxy& Proxy;
        bool AutoAuth;
        QString User, Password;
        bool Passes;
    } cases[] = {
        {open, false, "", "", true},
        {open, true, "", "", true},
        {guarded, false, "alice", "s3cret", true},
        {guarded, false, "alice", "wrong", false},
        {guarded, false, "", "", false},
        {guarded, true, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << c.Proxy.Port() << " auto " << c.AutoAuth << " user "
                                        << c.User.toStdString() << " password " << c.Password.toStdString());
        // Each proxy field is rewritten on every pass, so no case inherits the previous case's
        // credentials.
        params.ProxyServer = "127.0.0.1";
        params.ProxyPort = QString::number(c.Proxy.Port());
        params.ProxyAutoAuth = c.AutoAuth;
        params.ProxyUserName = c.User;
        params.ProxyPassword = c.Password;
        // The count before the request lets the check below prove whether the proxy forwarded it.
        const int forwarded = c.Proxy.Forwarded();
        try {
            const IfxHttpResponsePtr response = lib->DoRequest(params);
            // A refusal may come back as a 407 response or as the proxy-authentication error
            // below; either is accepted for a failing case.
            EXPECT_EQ(response->GetStatusCode(), c.Passes ? 200 : 407);
            if (c.Passes) {
                EXPECT_TRUE(Body(response).contains("Via: 1.1 testkit-proxy\n")) << Body(response).toStdString();
            }
        } catch (const errors::EComError& e) {
            EXPECT_FALSE(c.Passes) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorCode(), WinHttpErrProxyAuthRequired) << e.Message().toStdString();
        }
        // Only a passing case adds one forwarded request; a refused one adds none.
        EXPECT_EQ(c.Proxy.Forwarded(), forwarded + (c.Passes ? 1 : 0));
    }
}
