// TCurlHttpClient: one client of the pooled HTTP library (HttpLibCurl.h):
// one libcurl easy handle, which holds one TCP/TLS connection and reuses it
// from request to request.
//
// The client serves only "http:" and "https:" URLs, speaks HTTP/1.1, never
// follows redirects, sends Accept "*/*" and empties its cookie store at the
// start of every request. For "https:" URLs it uses TLS 1.2 only with peer
// (and host name) verification, the client certificate and private key and
// the trusted roots of the certificate settings it was made with. When the
// key needs a pass phrase and none is configured, the process-wide prompt
// (server::KeyPassPrompt()) is asked once per client, on the requesting
// thread; an error the prompt raises ends the request as it is, and the
// client asks again on its next request.
//
// An exchange that receives nothing (and sends nothing) for the stall limit
// (StallLimit.h) ends with EHttpSocketError code WsaeTimedOut.
//
// DoRequest raises EHttpSocketError below HTTP, EHttpProtocolError for
// statuses of 400 and above, errors::Exception for a GET with a body and for
// other methods; after a failure the next request opens a new connection.
// One request at a time: the owner (the pool) hands a client to one thread
// at once.
#pragma once

#include "server/HttpRequestParams.h"
#include "server/HttpResponse.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <chrono>
#include <exception>

namespace server {

struct TCertSettings {
    QString UserCertFile;
    QString UserCertPassFile;
    QString UserCertPass;
    QString CACertFile;
};

class TCurlHttpClient {
public:
    // Raises errors::Exception when libcurl cannot make a handle.
    explicit TCurlHttpClient(const TCertSettings& certs);
    ~TCurlHttpClient();
    TCurlHttpClient(const TCurlHttpClient&) = delete;
    TCurlHttpClient& operator=(const TCurlHttpClient&) = delete;

    IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& params);

private:
    void ConfigureProxy(const TfxHttpRequestParams& params);
    void SetCookies(const TfxHttpRequestParams& params);
    void AttachTls();
    IfxHttpResponsePtr Exchange(const TfxHttpRequestParams& params);
    [[noreturn]] void RaiseTransportError(CURLcode rc);
    QString CollectCookies();

    // The callbacks run inside libcurl and OpenSSL: an error must not unwind
    // through them (that would leave the client unusable), so it is kept
    // (KeepCallbackError) and raised again once the exchange has returned.
    void KeepCallbackError();
    static CURLcode ConfigureSslContext(CURL*, void* sslContext, void* self);
    CURLcode LoadClientCertificate(SSL_CTX* ctx);
    static int PassPhrase(char* buffer, int size, int, void* self);
    int CopyPassPhrase(char* buffer, int size);
    static size_t WriteBody(char* data, size_t size, size_t count, void* self);
    static size_t WriteHeader(char* data, size_t size, size_t count, void* self);
    void AddHeaderLine(const char* data, size_t length);
    // Ends an exchange that has received nothing for the stall limit
    // (StallLimit.h); called by libcurl about once a second when idle.
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

    CURL* FHttp;
    const TCertSettings FCerts;
    QString FAskedPass;
    bool FPassDeclined = false;
    QByteArray FCAFile;
    bool FHasTls = false;
    bool FDisconnected = false;
    QByteArray FBody;
    QStringList FHeaders;
    QString FStatusLine;
    QString FTlsError;
    std::exception_ptr FCallbackError;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
    // The last time a byte went either way, and the stall limit of the
    // running exchange.
    std::chrono::steady_clock::time_point FLastByte;
    curl_off_t FUploaded = 0;
    int64_t FStallMs = 0;
    bool FStalled = false;
};

} // namespace server
