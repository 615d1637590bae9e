// AppServerProcess: the reference application server (the real `appserver`
// executable of the Linux build) started for one test, on 127.0.0.1 and a
// free port, and stopped (SIGTERM, then SIGKILL) when the object goes. On
// Linux it is a child process; a Windows test under wine asks the lane's
// launcher (tests/helpers/AppServerLauncher.cpp, its address in
// UPDATER_APPSERVER_LAUNCHER as "127.0.0.1:<port>") to run it, and Windows
// paths among the arguments reach the server as the Unix paths they map to.
// Also a small blocking HTTP client (libcurl, one kept-alive connection) that
// speaks the wire protocol's two request forms without the client library.
// Used from the test thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace testkit {

struct HttpReply {
    long Status = 0;
    QByteArray Body;
    QByteArray ContentType;
};

class AppServerProcess {
public:
    // Starts `executable` (on Windows: the launcher's own) with the arguments
    // plus "--port" and the port (0: a free one); waits for the "PORT="
    // line. Check Started() (a failure is also reported to gtest).
    AppServerProcess(const QString& executable, const QStringList& arguments, int port = 0);
    ~AppServerProcess();

    bool Started() const { return FPort > 0; }
    int Port() const { return FPort; }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }
    QString TlsUrl() const { return QStringLiteral("https://127.0.0.1:%1/").arg(FPort); }
    // The CORBA endpoint's port (started with "--set corba.enabled=1"), else 0.
    int CorbaPort() const { return FCorbaPort; }
    // The server's "host:port" entry for the CORBA settings' Server key.
    QString CorbaServerEntry() const { return QStringLiteral("127.0.0.1:%1").arg(FCorbaPort); }
    // Stops the server now (as the destructor does).
    void Stop();
    // Kills the server at once, as a crash would. Any thread (the test's
    // poll hooks run on another one); the server may still be ending when
    // it returns.
    void Kill();
    // What the server wrote to its log (standard error) so far.
    QByteArray LogText();

private:
    // Reads the ports from the server's start-up lines.
    void TakeStartLines(const QByteArray& out);
    static bool HasPortLine(const QByteArray& out);

    struct TServer; // the running server, as the system runs it
    std::unique_ptr<TServer> FServer;
    int FPort = 0;
    int FCorbaPort = 0;
};

class WireClient {
public:
    explicit WireClient(const QString& url);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    // A transport failure gives a negative Status (minus the curl code).
    // Form request: fields percent-encoded (the underscore too), posted as
    // application/x-www-form-urlencoded;charset=utf-8.
    HttpReply PostForm(const QList<QPair<QByteArray, QByteArray>>& fields);
    // Binary request: "method" and "sessionid" as headers, body as given.
    HttpReply PostBinary(const QByteArray& method, const QByteArray& sessionId, const QByteArray& body);
    // Any body with the given content type, for refusals.
    HttpReply PostRaw(const QByteArray& contentType, const QByteArray& body);
    // TLS: the CA that signed the server's certificate and, optionally, a
    // client certificate with its key.
    void SetTls(const QString& caFile, const QString& certFile = {}, const QString& keyFile = {});
    // Any other verb, for refusals.
    HttpReply Send(const QByteArray& verb, const QByteArray& path);

private:
    HttpReply Perform(const QByteArray& url, const QByteArray* body, const QList<QByteArray>& headers);
    QString FUrl;
    QByteArray FCa, FCert, FKey;
    void* FCurl = nullptr;
};

} // namespace testkit
