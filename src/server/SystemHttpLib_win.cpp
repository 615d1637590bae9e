// Windows: the system's HTTP library is the WinHTTP API, used synchronously:
// a session, a connection and a request handle of their own for every
// exchange, all closed when it ends.
#include "server/SystemHttpLib.h"

#include "server/ReplyLimit.h"
#include "server/StallLimit.h"
#include "server/WinClientCertificate_win.h"
#include "server/WinHttpCodes.h"
#include "server/WinHttpLibBase.h"

#include <QUrl>

#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

namespace server {

namespace {

// The response headers are bounded by WinHTTP itself (64 KiB unless set
// otherwise); this bounds what is copied out of them.
constexpr DWORD MaxHeaderBytes = 1 << 20;
// The body is read in pieces of at most this size.
constexpr DWORD ReadChunkBytes = 64 * 1024;

struct THandleClose {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using THandle = std::unique_ptr<void, THandleClose>;

std::wstring Wide(const QString& text) { return text.toStdWString(); }

// Words for the codes an exchange meets most, for a winhttp.dll without
// message texts.
QString KnownErrorText(DWORD error)
{
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
        return QStringLiteral("The operation timed out");
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return QStringLiteral("The server name or address could not be resolved");
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return QStringLiteral("A connection with the server could not be established");
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return QStringLiteral("The connection with the server was reset or terminated");
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return QStringLiteral("The server returned an invalid or unrecognized response");
    case ERROR_WINHTTP_SECURE_FAILURE:
        return QStringLiteral("A security error occurred");
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return QStringLiteral("The server requires a client certificate");
    default:
        return QStringLiteral("WinHTTP error %1").arg(error);
    }
}

// FormatMessageW's text for the code: winhttp.dll's own, else the system's,
// else a few words of ours.
QString ErrorText(DWORD error)
{
    const HMODULE winHttp = ::GetModuleHandleW(L"winhttp.dll");
    for (const DWORD source : {DWORD(FORMAT_MESSAGE_FROM_HMODULE), DWORD(FORMAT_MESSAGE_FROM_SYSTEM)}) {
        if (source == FORMAT_MESSAGE_FROM_HMODULE && !winHttp)
            continue;
        wchar_t* buffer = nullptr;
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source,
                                              winHttp, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        const QString text = length > 0 && buffer ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
        if (buffer)
            ::LocalFree(buffer);
        if (!text.isEmpty())
            return text;
    }
    return KnownErrorText(error);
}

// A failed WinHTTP call. A time-out, however reported (wine's WinHTTP gives
// the socket's WSAETIMEDOUT), is the stall limit's; a refused socket the
// cannot-connect code.
[[noreturn]] void RaiseError(DWORD error)
{
    if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT)
        RaiseWinHttpError(StallText(), WinHttpErrTimeout);
    if (error == WSAECONNREFUSED)
        error = ERROR_WINHTTP_CANNOT_CONNECT;
    RaiseWinHttpError(ErrorText(error), WinHttpResult(error));
}

[[noreturn]] void RaiseLastError() { RaiseError(::GetLastError()); }

void Check(BOOL ok)
{
    if (!ok)
        RaiseLastError();
}

HINTERNET Checked(HINTERNET handle)
{
    if (!handle)
        RaiseLastError();
    return handle;
}

// The session: through the record's proxy, or by the system's proxy
// settings (automatic detection from Windows 8.1 on; before that, the user's
// Internet settings' proxy or WinHTTP's default).
THandle OpenSession(const TfxHttpRequestParams& params)
{
    if (!params.ProxyServer.isEmpty()) {
        const ushort port = params.ProxyPort.trimmed().toUShort();
        const std::wstring proxy = Wide(params.ProxyServer.trimmed() + u':' + QString::number(port ? port : 80));
        return THandle(Checked(
            ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0)));
    }
    if (HINTERNET session = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                          WINHTTP_NO_PROXY_BYPASS, 0))
        return THandle(session);
    if (::GetLastError() != ERROR_INVALID_PARAMETER)
        RaiseLastError();
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    std::wstring proxy;
    std::wstring bypass;
    if (::WinHttpGetIEProxyConfigForCurrentUser(&user)) {
        proxy = user.lpszProxy ? user.lpszProxy : L"";
        bypass = user.lpszProxyBypass ? user.lpszProxyBypass : L"";
        for (wchar_t* text : {user.lpszAutoConfigUrl, user.lpszProxy, user.lpszProxyBypass})
            if (text)
                ::GlobalFree(text);
    }
    if (proxy.empty())
        return THandle(Checked(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                             WINHTTP_NO_PROXY_BYPASS, 0)));
    return THandle(Checked(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                         bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0)));
}

void SetOption(HINTERNET handle, DWORD option, DWORD value)
{
    Check(::WinHttpSetOption(handle, option, &value, sizeof value));
}

// Every wait of the exchange (resolving, connecting, sending, receiving,
// the response's head) ends after the stall limit of silence.
void ApplyStallLimit(HINTERNET request)
{
    const int ms = int(std::clamp<int64_t>(StallLimitMs(), 1, INT_MAX));
    Check(::WinHttpSetTimeouts(request, ms, ms, ms, ms));
    SetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, DWORD(ms));
}

// The request's own headers: "identity" encoding, the content type, the
// cookies and the custom lines of the record. A line holding a line break
// would smuggle in headers of its own and is left out.
std::wstring RequestHeaders(const TfxHttpRequestParams& params)
{
    QString text = QStringLiteral("Accept-Encoding: identity\r\n");
    auto add = [&text](const QString& name, const QString& value) {
        if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') || value.contains(u'\n'))
            return;
        text += name + QStringLiteral(": ") + value + QStringLiteral("\r\n");
    };
    if (!params.ContentType.isEmpty())
        add(QStringLiteral("Content-Type"), params.ContentType);
    if (!params.Cookies.isEmpty())
        add(QStringLiteral("Cookie"), params.Cookies);
    if (params.CustomHeaders) {
        for (const QString& line : *params.CustomHeaders) {
            const auto [name, value] = SplitNameValue(line);
            if (!name.isEmpty())
                add(name, value);
        }
    }
    return Wide(text);
}

void Send(HINTERNET request, const std::wstring& headers, const QByteArray& body)
{
    if (qint64(body.size()) > qint64(MAXDWORD))
        RaiseWinHttpError(QStringLiteral("The request body is too large"), WinHttpResult(ERROR_INVALID_PARAMETER));
    const DWORD size = DWORD(body.size());
    Check(::WinHttpSendRequest(request, headers.c_str(), DWORD(headers.size()),
                               size ? const_cast<char*>(body.constData()) : WINHTTP_NO_REQUEST_DATA, size, size, 0));
    Check(::WinHttpReceiveResponse(request, nullptr));
}

// A header of the response as text; empty when it has none.
QString QueryText(HINTERNET request, DWORD info)
{
    DWORD size = 0;
    if (::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                              WINHTTP_NO_HEADER_INDEX))
        return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_WINHTTP_HEADER_NOT_FOUND)
        return {};
    if (error != ERROR_INSUFFICIENT_BUFFER)
        RaiseError(error);
    if (size > MaxHeaderBytes)
        RaiseWinHttpError(QStringLiteral("The server's response headers are too large"),
                          WinHttpErrInvalidServerResponse);
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    Check(::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                WINHTTP_NO_HEADER_INDEX));
    text.resize(std::min<size_t>(text.size(), size / sizeof(wchar_t)));
    return QString::fromStdWString(text);
}

DWORD StatusOf(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof status;
    Check(::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX));
    return status;
}

// The body within the reply bound: an announced length past it, or data
// past it, ends the exchange at once. A body shorter than its announced
// length (the connection dropped) fails it.
QByteArray ReadBody(HINTERNET request, bool expectBody)
{
    const qint64 limit = MaxReplyBytes();
    bool announcedOk = false;
    const qint64 announced = QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH).trimmed().toLongLong(&announcedOk);
    if (announcedOk && announced > limit)
        throw ReplyTooLargeError();
    QByteArray body;
    if (announcedOk && expectBody && announced > 0)
        body.reserve(qsizetype(announced));
    for (;;) {
        DWORD available = 0;
        Check(::WinHttpQueryDataAvailable(request, &available));
        if (available == 0)
            break;
        if (qint64(body.size()) + qint64(available) > limit)
            throw ReplyTooLargeError();
        const DWORD chunk = std::min(available, ReadChunkBytes);
        const qsizetype at = body.size();
        body.resize(at + qsizetype(chunk));
        DWORD read = 0;
        Check(::WinHttpReadData(request, body.data() + at, chunk, &read));
        body.resize(at + qsizetype(std::min(read, chunk)));
        if (read == 0)
            break;
    }
    if (expectBody && announcedOk && qint64(body.size()) < announced)
        RaiseError(ERROR_WINHTTP_CONNECTION_ERROR);
    return body;
}

// The proxy asked who we are (407): the logged-on user's own credentials
// when the record says so and the proxy takes Negotiate or NTLM, else the
// record's user name and password when it takes basic. False when there is
// nothing to answer with.
bool AnswerProxy(HINTERNET request, const TfxHttpRequestParams& params)
{
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target) || target != WINHTTP_AUTH_TARGET_PROXY)
        return false;
    if (params.ProxyAutoAuth) {
        const DWORD scheme = (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) ? WINHTTP_AUTH_SCHEME_NEGOTIATE
            : (supported & WINHTTP_AUTH_SCHEME_NTLM)                     ? WINHTTP_AUTH_SCHEME_NTLM
                                                                         : 0;
        return scheme != 0
            && ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr);
    }
    return !params.ProxyUserName.isEmpty() && (supported & WINHTTP_AUTH_SCHEME_BASIC)
        && ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                   Wide(params.ProxyUserName).c_str(), Wide(params.ProxyPassword).c_str(), nullptr);
}

// The response record: status, reason, raw header lines (the status line
// left out), the cookies it sets and the body.
IfxHttpResponsePtr ResponseOf(HINTERNET request, const QString& method, DWORD status)
{
    QStringList headers;
    QStringList cookies;
    const QString raw = QueryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    const QStringList lines = raw.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        headers.append(lines[i]);
        if (lines[i].section(u':', 0, 0).trimmed().compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0)
            cookies.append(lines[i].section(u':', 1).trimmed());
    }
    const bool expectBody = method != QLatin1String("HEAD") && status >= 200 && status != 204 && status != 304;
    QByteArray body = ReadBody(request, expectBody);
    return std::make_shared<TfxHttpResponse>(int(status), QueryText(request, WINHTTP_QUERY_STATUS_TEXT), headers,
                                             cookies.join(u'\n'), std::move(body));
}

IfxHttpResponsePtr Exchange(const TfxHttpRequestParams& params, const QString& clientCertLocation)
{
    CheckWinHttpScheme(params.URL);
    const QUrl url(params.URL);
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    std::optional<TWinClientCertificate> certificate;
    if (secure && !clientCertLocation.isEmpty())
        certificate.emplace(clientCertLocation);

    const THandle session = OpenSession(params);
    const std::wstring host = Wide(url.host(QUrl::FullyEncoded));
    const auto port = INTERNET_PORT(url.port(secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT));
    const THandle connection(Checked(::WinHttpConnect(session.get(), host.c_str(), port, 0)));
    QString target = QString::fromLatin1(
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    if (target.isEmpty())
        target = QStringLiteral("/");
    const QString method = params.Method.toUpper();
    const THandle request(Checked(::WinHttpOpenRequest(connection.get(), Wide(method).c_str(), Wide(target).c_str(),
                                                       nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                       (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE
                                                           | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY)));
    ApplyStallLimit(request.get());
    // No connection outlives its exchange (wine's WinHTTP would keep it in a
    // pool of its own), except for the user's own credentials at a proxy:
    // NTLM authenticates the connection, not the request.
    SetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE,
              WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES
                  | (params.ProxyAutoAuth ? 0 : WINHTTP_DISABLE_KEEP_ALIVE));
    if (certificate)
        Check(::WinHttpSetOption(request.get(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT,
                                 const_cast<void*>(certificate->Context()), sizeof(CERT_CONTEXT)));
    // Credentials go with the first request where WinHTTP allows it (the
    // user's own with the low autologon policy, basic ones); otherwise they
    // answer the proxy's 407 below, once.
    bool answered = false;
    if (params.ProxyAutoAuth) {
        DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
        ::WinHttpSetOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
    } else if (!params.ProxyServer.isEmpty() && !params.ProxyUserName.isEmpty()) {
        answered = ::WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                           Wide(params.ProxyUserName).c_str(), Wide(params.ProxyPassword).c_str(),
                                           nullptr);
    }

    const std::wstring headers = RequestHeaders(params);
    Send(request.get(), headers, params.URLData);
    DWORD status = StatusOf(request.get());
    if (status == HTTP_STATUS_PROXY_AUTH_REQ && !answered && AnswerProxy(request.get(), params)) {
        ReadBody(request.get(), false);
        Send(request.get(), headers, params.URLData);
        status = StatusOf(request.get());
    }
    return ResponseOf(request.get(), method, status);
}

class TWinHttpLib : public TWinHttpLibBase {
public:
    IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& params) override
    {
        return Exchange(params, ClientCertLocation());
    }
};

} // namespace

IfxHttpLibPtr CreateSystemHttpLib() { return std::make_shared<TWinHttpLib>(); }

} // namespace server
