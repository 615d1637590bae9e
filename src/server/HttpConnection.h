// TfxHTTPConnection: the HTTP transport to the application server.
//
// Configured from section "HTTP" of a connection settings object, or, when
// none is given, from the default connection parameters: "HttpLib" picks the
// library through the table of HttpLibTable.h, "URL" is the one endpoint every request is posted to, the
// proxy keys set the proxy (see ConfigureProxy) and the certificate keys go
// to the library's SSLConfigure.
//
// Wire protocol: every operation is one POST to the URL. A form request
// carries the fields "method", "sessionid" (0 before login) and the
// operation's own fields, form-encoded as UTF-8; a compressed ProcessJob is a
// binary request instead: headers "method" and "sessionid", the task
// document as UTF-8 bytes ("gzipv2" + gzip when above 8192 bytes). Replies
// are taken only with a final status 200 (else the status text is raised),
// unpacked when they start with "gzipv2", and decoded as UTF-8. No reply is
// held beyond MaxReplyBytes (ReplyLimit.h), unpacked or not; the key
// "MaxReplySize" of the settings sets that bound (bytes), and the key
// "StallTimeout" the stall limit (StallLimit.h, seconds).
//
// A failure to reach the server (the library's category 901) becomes
// ENError "Нет соединения с сервером приложений." CR CR + the cause, code
// E_ABORT; every other error passes unchanged.
//
// Threads: the session id is atomic and each request builds its own header
// set, so operations may run on several threads at once (the job poller
// calls GetJobStatus, FetchJob and CancelJob from a worker thread).
#pragma once

#include "server/HttpRequest.h"
#include "server/NServerConnection.h"

#include <atomic>

namespace support {
class TMemIniFile;
}

namespace server {

class TfxHTTPConnection : public INServerConnection {
public:
    // iniFile null: the default connection parameters.
    explicit TfxHTTPConnection(const support::TMemIniFile* iniFile = nullptr);
    ~TfxHTTPConnection() override;

    QString GetConnectionMode() override { return QStringLiteral("HTTP"); }
    void Connect(const QString&, bool) override {}
    void Disconnect() override { FSessionID.store(0); }
    void SetSessionID(int64_t sessionId) override { FSessionID.store(sessionId); }
    void BeginClose() override {}
    QString ProcessJob(const QString& task, bool compress) override;
    // The reply's bytes, unpacked, not decoded.
    QByteArray ProcessJobUtf8(const QString& task, bool compress) override;
    int32_t StartJob(const QString& task) override;
    bool CancelJob(int32_t jobId) override;
    QVariant GetJobStatus(int32_t jobId) override;
    QString FetchJob(int32_t jobId) override;
    QVariant GetMetadata(const QString& providerName) override;

    int64_t SessionID() const { return FSessionID.load(); }
    QString URL() const { return FURL; }
    // The request object (its proxy settings show what ConfigureProxy did).
    const IfxHttpRequestPtr& HTTP() const { return FHTTP; }

private:
    void ConfigureProxy(const QString& proxyPort, const QString& proxyAuthentication, const QString& proxyUser,
                        const QString& proxyPassword, const QString& proxyServer, const QString& proxyEnable);
    QByteArray DoPostParams(const QString& method, const QString& name = {}, const QString& value = {});
    QString DoPostParamsStr(const QString& method, const QString& name = {}, const QString& value = {});
    QByteArray DoPostData(const QByteArray& data);
    QByteArray ReadReply(bool ok, const IfxHttpResponsePtr& response);
    [[noreturn]] void HandleConnectionError();

    IfxHttpRequestPtr FHTTP;
    QString FURL;
    std::atomic<int64_t> FSessionID{0};
};

// The text of the error raised for an unreachable server, before the cause.
QString NoServerConnectionText();

} // namespace server
