/*
 * Drives one libcurl easy handle as a reusable HTTP client. DoRequest sets the URL, proxy, headers
 * and cookies, adds the TLS options at the first "https:" URL, and Exchange resets per-request
 * state, runs curl_easy_perform and builds the response. Static callbacks get the client back
 * through their user-data pointer, fill the body, headers and status line, watch for stalls and
 * park any exception in FCallbackError, which is rethrown after perform.
 */
#include "server/CurlHttpClient.h"

#include "platform/Exception.h"
#include "platform/SocketError.h"
#include "server/HttpErrors.h"
#include "server/KeyPassPrompt.h"
#include "server/ReplyLimit.h"
#include "server/StallLimit.h"

#include <QUrl>

#include <openssl/err.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace server {

namespace {

const QString KeyPassCaption = QStringLiteral("Запрос пароля на использование ключа");
const QString KeyPassPromptText = QStringLiteral("Пароль для защиты ключа");

// Owns a curl_slist.
class THeaderList {
public:
    ~THeaderList() { curl_slist_free_all(FList); }
    void Add(const QByteArray& line) { FList = curl_slist_append(FList, line.constData()); }
    curl_slist* Get() const { return FList; }

private:
    curl_slist* FList = nullptr;
};

// Drains this thread's OpenSSL error queue oldest first, joining the messages with "; "; an empty
// queue gives an empty string.
QString OpenSslErrors()
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::fromUtf8(buf);
    }
    return text;
}

// The system's code of a failed socket call as the program's socket error
// code (the Winsock numbers): refused, reset and aborted connections by
// their kind, any other code as it is.
int SocketErrorCode(long osCode)
{
    switch (platform::SocketErrorKindOf(osCode)) {
    case platform::TSocketErrorKind::ConnectionRefused:
        return WsaeConnRefused;
    case platform::TSocketErrorKind::ConnectionReset:
        return WsaeConnReset;
    case platform::TSocketErrorKind::ConnectionAborted:
        return WsaeConnAborted;
    case platform::TSocketErrorKind::Other:
        break;
    }
    return static_cast<int>(osCode);
}

} // namespace

TCurlHttpClient::TCurlHttpClient(const TCertSettings& certs) : FHttp(curl_easy_init()), FCerts(certs)
{
    if (!FHttp)
        throw errors::Exception(QStringLiteral("HTTP client could not be created"));
    curl_easy_setopt(FHttp, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FHttp, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(FHttp, CURLOPT_FOLLOWLOCATION, 0L);
    // With a connection cache of one, the handle keeps only its latest connection open for reuse.
    curl_easy_setopt(FHttp, CURLOPT_MAXCONNECTS, 1L);
    // An empty file name turns on the cookie engine without reading any file; SetCookies and
    // CollectCookies depend on it.
    curl_easy_setopt(FHttp, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(FHttp, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(FHttp, CURLOPT_WRITEFUNCTION, &TCurlHttpClient::WriteBody);
    curl_easy_setopt(FHttp, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(FHttp, CURLOPT_HEADERFUNCTION, &TCurlHttpClient::WriteHeader);
    curl_easy_setopt(FHttp, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(FHttp, CURLOPT_XFERINFOFUNCTION, &TCurlHttpClient::Progress);
    curl_easy_setopt(FHttp, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(FHttp, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FHttp, CURLOPT_NOPROXY, "");
    // The URL may come from settings the server publishes: never let it
    // reach local files or other protocols.
    curl_easy_setopt(FHttp, CURLOPT_PROTOCOLS_STR, "http,https");
}

TCurlHttpClient::~TCurlHttpClient() { curl_easy_cleanup(FHttp); }

IfxHttpResponsePtr TCurlHttpClient::DoRequest(const TfxHttpRequestParams& params)
{
    // libcurl copies string options, so this and the other local QByteArrays may die after setopt;
    // POSTFIELDS is the exception, handled in Exchange.
    const QByteArray url = params.URL.toUtf8();
    curl_easy_setopt(FHttp, CURLOPT_URL, url.constData());
    ConfigureProxy(params);

    THeaderList headers;
    headers.Add("Accept: */*");
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting before
    // a larger POST body.
    headers.Add("Expect:");
    // With no content type, "Content-Type:" removes the form content type libcurl would otherwise
    // add to a POST.
    headers.Add(params.ContentType.isEmpty() ? QByteArray("Content-Type:")
                                             : "Content-Type: " + params.ContentType.toUtf8());
    if (params.CustomHeaders) {
        for (const QString& line : *params.CustomHeaders) {
            const auto [name, value] = SplitNameValue(line);
            if (name.isEmpty())
                continue;
            // A name with no value is sent as "Name;", which libcurl sends as an empty header,
            // while "Name:" would remove it; for example "X-Id" with an empty value goes out as
            // "X-Id:".
            headers.Add(value.isEmpty() ? name.toUtf8() + ';' : name.toUtf8() + ": " + value.toUtf8());
        }
    }
    // libcurl keeps only the pointer, so the list must outlive the transfer; it is freed when
    // DoRequest returns.
    curl_easy_setopt(FHttp, CURLOPT_HTTPHEADER, headers.Get());

    SetCookies(params);

    // TLS options stay on the handle once set, so FHasTls adds them only at the first "https:"
    // request; the scheme test ignores case.
    if (params.URL.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) && !FHasTls)
        AttachTls();

    // Every failure, including HTTP statuses of 400 and above and rethrown callback errors, sets
    // FDisconnected, so the next exchange opens a new connection instead of reusing one left in an
    // unknown state.
    try {
        return Exchange(params);
    } catch (...) {
        FDisconnected = true;
        throw;
    }
}

void TCurlHttpClient::ConfigureProxy(const TfxHttpRequestParams& params)
{
    if (params.ProxyServer.isEmpty()) {
        curl_easy_setopt(FHttp, CURLOPT_PROXY, "");
        return;
    }
    const QByteArray host = params.ProxyServer.toUtf8();
    curl_easy_setopt(FHttp, CURLOPT_PROXY, host.constData());
    curl_easy_setopt(FHttp, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!params.ProxyPort.isEmpty()) {
        bool ok = false;
        // Example: " 8080 " gives 8080; "abc", "-1" or "70000" fall back to 80.
        long port = params.ProxyPort.trimmed().toLong(&ok);
        if (!ok || port < 0 || port > 65535)
            port = 80;
        curl_easy_setopt(FHttp, CURLOPT_PROXYPORT, port);
    }
    if (params.ProxyAutoAuth) {
        // Integrated authentication with the logged-on user's own
        // credentials (Kerberos ticket or NTLM single sign-on); nothing
        // is sent until the proxy asks for it.
        curl_easy_setopt(FHttp, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
        curl_easy_setopt(FHttp, CURLOPT_PROXYUSERPWD, ":");
    } else {
        const QByteArray user = params.ProxyUserName.toUtf8();
        const QByteArray password = params.ProxyPassword.toUtf8();
        curl_easy_setopt(FHttp, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        // Clears the ":" an earlier auto-auth request may have left, so only the separate name and
        // password below apply.
        curl_easy_setopt(FHttp, CURLOPT_PROXYUSERPWD, nullptr);
        curl_easy_setopt(FHttp, CURLOPT_PROXYUSERNAME, user.isEmpty() ? nullptr : user.constData());
        curl_easy_setopt(FHttp, CURLOPT_PROXYPASSWORD, user.isEmpty() ? nullptr : password.constData());
    }
}

void TCurlHttpClient::SetCookies(const TfxHttpRequestParams& params)
{
    // "ALL" empties the cookie store, including cookies the server set on earlier replies, so each
    // request sends only params.Cookies.
    curl_easy_setopt(FHttp, CURLOPT_COOKIELIST, "ALL");
    if (params.Cookies.isEmpty())
        return;
    const QByteArray host = QUrl(params.URL).host().toUtf8();
    for (const QString& part : params.Cookies.split(u';', Qt::SkipEmptyParts)) {
        const QString cookie = part.trimmed();
        if (cookie.isEmpty())
            continue;
        const auto [name, value] = SplitNameValue(cookie);
        const QByteArray line = host + "\tFALSE\t/\tFALSE\t0\t" + name.toUtf8() + '\t' + value.toUtf8();
        curl_easy_setopt(FHttp, CURLOPT_COOKIELIST, line.constData());
    }
}

void TCurlHttpClient::AttachTls()
{
    curl_easy_setopt(FHttp, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(FHttp, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FHttp, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!FCerts.CACertFile.isEmpty()) {
        // OpenSSL opens the file and takes its name in UTF-8.
        FCAFile = FCerts.CACertFile.toUtf8();
        curl_easy_setopt(FHttp, CURLOPT_CAINFO, FCAFile.constData());
        curl_easy_setopt(FHttp, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(FHttp, CURLOPT_SSL_CTX_FUNCTION, &TCurlHttpClient::ConfigureSslContext);
    curl_easy_setopt(FHttp, CURLOPT_SSL_CTX_DATA, this);
    FHasTls = true;
}

void TCurlHttpClient::KeepCallbackError()
{
    if (!FCallbackError)
        FCallbackError = std::current_exception();
}

// Runs for every new TLS connection of this client: verification depth,
// client certificate and private key (the key's pass phrase comes from
// PassPhrase).
CURLcode TCurlHttpClient::ConfigureSslContext(CURL*, void* sslContext, void* self)
{
    auto* connection = static_cast<TCurlHttpClient*>(self);
    try {
        return connection->LoadClientCertificate(static_cast<SSL_CTX*>(sslContext));
    } catch (...) {
        connection->KeepCallbackError();
        // The failing code makes curl_easy_perform fail, and RaiseTransportError then rethrows the
        // kept error instead of reporting a certificate problem.
        return CURLE_SSL_CERTPROBLEM;
    }
}

CURLcode TCurlHttpClient::LoadClientCertificate(SSL_CTX* ctx)
{
    SSL_CTX_set_verify_depth(ctx, 5);
    const TCertSettings& certs = FCerts;
    if (certs.UserCertFile.isEmpty())
        return CURLE_OK;
    // Empties the error queue first so OpenSslErrors reports only this load's failures.
    ERR_clear_error();
    SSL_CTX_set_default_passwd_cb(ctx, &TCurlHttpClient::PassPhrase);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, this);
    // OpenSSL takes file names in UTF-8 (on Windows too, where it opens
    // them through the wide API).
    const QString keyFileName = certs.UserCertPassFile.isEmpty() ? certs.UserCertFile : certs.UserCertPassFile;
    const QByteArray certFile = certs.UserCertFile.toUtf8();
    const QByteArray keyFile = keyFileName.toUtf8();
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.constData()) != 1) {
        FTlsError = QStringLiteral("Could not load certificate \"%1\": %2").arg(certs.UserCertFile, OpenSslErrors());
        return CURLE_SSL_CERTPROBLEM;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.constData(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(ctx) != 1) {
        FTlsError = QStringLiteral("Could not load private key \"%1\": %2").arg(keyFileName, OpenSslErrors());
        return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

int TCurlHttpClient::PassPhrase(char* buffer, int size, int, void* self)
{
    auto* connection = static_cast<TCurlHttpClient*>(self);
    try {
        return connection->CopyPassPhrase(buffer, size);
    } catch (...) {
        connection->KeepCallbackError();
        return -1;
    }
}

int TCurlHttpClient::CopyPassPhrase(char* buffer, int size)
{
    // A configured pass phrase wins; otherwise an answer from the prompt is kept in FAskedPass and
    // reused for the rest of the client's life.
    QString pass = FCerts.UserCertPass;
    if (pass.isEmpty()) {
        if (FAskedPass.isEmpty()) {
            // OpenSSL may ask more than once while loading one key; a
            // user who cancelled is not asked again for this request.
            if (FPassDeclined)
                return -1;
            // Set before asking, so a cancel or a prompt that throws counts as declined; Exchange
            // clears the flag, so the next request may ask again.
            FPassDeclined = true;
            QString answer;
            if (!KeyPassPrompt().Ask(KeyPassCaption, KeyPassPromptText, answer))
                return -1;
            FAskedPass = answer;
            // An empty answer copies nothing now and, counted as declined, makes later calls in
            // this request return -1 without asking.
            FPassDeclined = answer.isEmpty();
        }
        pass = FAskedPass;
    }
    const QByteArray bytes = pass.toUtf8();
    const int length = static_cast<int>(std::min<qsizetype>(bytes.size(), size));
    std::memcpy(buffer, bytes.constData(), length);
    return length;
}

IfxHttpResponsePtr TCurlHttpClient::Exchange(const TfxHttpRequestParams& params)
{
    // The method name ignores case. libcurl does not copy POSTFIELDS, so URLData's bytes are read
    // from params during perform and the pointer is cleared afterwards.
    if (params.Method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0) {
        curl_easy_setopt(FHttp, CURLOPT_POST, 1L);
        curl_easy_setopt(FHttp, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(params.URLData.size()));
        curl_easy_setopt(FHttp, CURLOPT_POSTFIELDS, params.URLData.constData());
    } else if (params.Method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0) {
        if (!params.URLData.isEmpty())
            throw errors::Exception(QStringLiteral("not impemented"));
        curl_easy_setopt(FHttp, CURLOPT_HTTPGET, 1L);
    } else {
        throw errors::Exception(QStringLiteral("HTTP (INDY): invalid request method \"%1\"").arg(params.Method));
    }

    FBody.clear();
    FHeaders.clear();
    FStatusLine.clear();
    FTlsError.clear();
    FCallbackError = nullptr;
    FPassDeclined = false;
    FErrorBuffer[0] = '\0';
    // After a failed exchange the cached connection is dropped and a new one opened.
    curl_easy_setopt(FHttp, CURLOPT_FRESH_CONNECT, FDisconnected ? 1L : 0L);
    FDisconnected = false;
    FLastByte = std::chrono::steady_clock::now();
    FUploaded = 0;
    FStallMs = StallLimitMs();
    FStalled = false;

    const CURLcode rc = curl_easy_perform(FHttp);
    curl_easy_setopt(FHttp, CURLOPT_POSTFIELDS, nullptr);
    if (rc != CURLE_OK)
        RaiseTransportError(rc);

    long status = 0;
    curl_easy_getinfo(FHttp, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        throw EHttpProtocolError(FStatusLine, static_cast<int>(status));

    return std::make_shared<TfxHttpResponse>(static_cast<int>(status), FStatusLine, FHeaders, CollectCookies(),
                                             std::move(FBody));
}

void TCurlHttpClient::RaiseTransportError(CURLcode rc)
{
    // Order matters: a stall abort comes back as CURLE_ABORTED_BY_CALLBACK, and a kept callback
    // error would otherwise be hidden behind libcurl's generic write or certificate failure.
    if (FStalled)
        throw EHttpSocketError(StallText(), WsaeTimedOut, static_cast<int>(rc));
    if (FCallbackError)
        std::rethrow_exception(std::exchange(FCallbackError, nullptr));
    long osCode = 0;
    curl_easy_getinfo(FHttp, CURLINFO_OS_ERRNO, &osCode);
    // The message prefers the certificate-loading text, then libcurl's detailed error buffer, then
    // the generic text for the code.
    QString message = !FTlsError.isEmpty() ? FTlsError
        : FErrorBuffer[0] != '\0'          ? QString::fromUtf8(FErrorBuffer)
                                           : QString::fromUtf8(curl_easy_strerror(rc));
    // Only connect, send, receive and TLS-handshake failures map the OS code to socket kinds; any
    // other code passes the OS number as it is.
    const bool socketLevel = rc == CURLE_COULDNT_CONNECT || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR
        || rc == CURLE_SSL_CONNECT_ERROR;
    const int code = socketLevel ? SocketErrorCode(osCode) : static_cast<int>(osCode);
    throw EHttpSocketError(message, code, static_cast<int>(rc));
}

QString TCurlHttpClient::CollectCookies()
{
    curl_slist* list = nullptr;
    // The store holds the cookies SetCookies added and those the server set in this reply,
    // returned as "name=value; name=value"; fields 5 and 6 of each Netscape line are name and
    // value.
    if (curl_easy_getinfo(FHttp, CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return {};
    QStringList cookies;
    for (curl_slist* item = list; item; item = item->next) {
        const QList<QByteArray> fields = QByteArray(item->data).split('\t');
        if (fields.size() >= 7)
            cookies.append(QString::fromUtf8(fields[5] + '=' + fields[6]));
    }
    curl_slist_free_all(list);
    return cookies.join(QStringLiteral("; "));
}

size_t TCurlHttpClient::WriteBody(char* data, size_t size, size_t count, void* self)
{
    auto* connection = static_cast<TCurlHttpClient*>(self);
    // Each received chunk resets the stall clock, so a slow but steady download never stalls.
    connection->FLastByte = std::chrono::steady_clock::now();
    try {
        // Checked before appending: with a 1000-byte limit, 900 stored bytes and a 200-byte chunk,
        // the error is kept and 0 returned, which makes libcurl abort the transfer with a write
        // error.
        if (qint64(connection->FBody.size()) + qint64(size * count) > MaxReplyBytes())
            throw ReplyTooLargeError();
        connection->FBody.append(data, static_cast<qsizetype>(size * count));
        return size * count;
    } catch (...) {
        connection->KeepCallbackError();
        return 0;
    }
}

int TCurlHttpClient::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* connection = static_cast<TCurlHttpClient*>(self);
    const auto now = std::chrono::steady_clock::now();
    // A change in bytes sent counts as activity, so a long upload does not stall; received bytes
    // reset the clock in the write callbacks.
    if (uploaded != connection->FUploaded) {
        connection->FUploaded = uploaded;
        connection->FLastByte = now;
    }
    // Example: with a 30000 ms limit and the last byte 31 s ago, FStalled is set and the nonzero
    // return aborts the transfer.
    if (now - connection->FLastByte < std::chrono::milliseconds(connection->FStallMs))
        return 0;
    connection->FStalled = true;
    return 1;
}

size_t TCurlHttpClient::WriteHeader(char* data, size_t size, size_t count, void* self)
{
    auto* connection = static_cast<TCurlHttpClient*>(self);
    connection->FLastByte = std::chrono::steady_clock::now();
    try {
        connection->AddHeaderLine(data, size * count);
        return size * count;
    } catch (...) {
        connection->KeepCallbackError();
        return 0;
    }
}

void TCurlHttpClient::AddHeaderLine(const char* data, size_t length)
{
    QByteArray line(data, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A declared length over the limit is rejected before any body arrives; a valid positive one
    // presizes the body buffer.
    if (line.size() > 15 && qstrnicmp(line.constData(), "Content-Length:", 15) == 0) {
        bool ok = false;
        const qint64 size = line.mid(15).trimmed().toLongLong(&ok);
        if (ok && size > MaxReplyBytes())
            throw ReplyTooLargeError();
        if (ok && size > 0)
            FBody.reserve(qsizetype(size));
    }
    if (line.startsWith("HTTP/")) {
        // A new response begins (after a proxy's CONNECT answer or an
        // interim 1xx): only the last one counts.
        FStatusLine = QString::fromLatin1(line);
        FHeaders.clear();
    } else if (!line.isEmpty()) {
        FHeaders.append(QString::fromLatin1(line));
    }
}

} // namespace server
