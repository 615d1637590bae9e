/*
 * Implements IfxHttpRequest on top of an IfxHttpLib. Each public operation fills a fresh
 * TfxHttpRequestParams, and Execute adds the object's proxy settings, its content-type override
 * and a header list. Execute then calls the library's DoRequest in a redirect loop. The text and
 * file helpers read the final response through ReadDocument and DecodeHttpText. The settings are
 * plain fields read on every call, so every request made through one object sees the same values.
 */
#include "server/HttpRequest.h"

#include "server/SystemProxy.h"

#include <QFile>
#include <QStringDecoder>

#include "platform/Exception.h"

namespace server {

namespace {

const QString FormContentType = QStringLiteral("application/x-www-form-urlencoded;charset=utf-8");
const QString BinaryContentType = QStringLiteral("application/octet-stream");
// Bounds the redirect loop in Execute: a fifth 301 or 302 in a row ends the loop, and the call
// returns false.
constexpr int MaxPasses = 5;

class TfxHttpRequest : public IfxHttpRequest {
public:
    explicit TfxHttpRequest(IfxHttpLibPtr lib) : FLib(std::move(lib)) {}

    QString GetProxyServer() const override { return FProxyServer; }
    void SetProxyServer(const QString& value) override { FProxyServer = value; }
    QString GetProxyPort() const override { return FProxyPort; }
    void SetProxyPort(const QString& value) override { FProxyPort = value; }
    bool GetProxyAutoAuth() const override { return FProxyAutoAuth; }
    void SetProxyAutoAuth(bool value) override { FProxyAutoAuth = value; }
    QString GetProxyUserName() const override { return FProxyUserName; }
    void SetProxyUserName(const QString& value) override { FProxyUserName = value; }
    QString GetProxyPassword() const override { return FProxyPassword; }
    void SetProxyPassword(const QString& value) override { FProxyPassword = value; }
    QString GetContentType() const override { return FContentType; }
    void SetContentType(const QString& value) override { FContentType = value; }
    // Returns a reference, so callers edit the very list that Get and the Post and PostForm
    // overloads without a header argument send.
    QStringList& GetCustomHeaders() override { return FCustomHeaders; }

    bool Get(const QString& url, const QString& cookies, IfxHttpResponsePtr& response) override
    {
        TfxHttpRequestParams params;
        params.Init(QStringLiteral("GET"), url);
        params.Cookies = cookies;
        return Execute(params, FCustomHeaders, response);
    }

    bool GetText(const QString& url, const QString& cookies, QString& text) override
    {
        IfxHttpResponsePtr response;
        // On a final status other than 200, false is returned and text is left unchanged.
        if (!Get(url, cookies, response))
            return false;
        text = DecodeHttpText(ReadDocument(*response));
        return true;
    }

    bool GetText(const QString& url, QString& text) override { return GetText(url, {}, text); }

    bool GetFile(const QString& url, const QString& fileName) override
    {
        IfxHttpResponsePtr response;
        if (!Get(url, {}, response))
            return false;
        // The file is opened only after a 200 answer, and Truncate replaces any earlier content.
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw errors::Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
        const QByteArray body = ReadDocument(*response);
        // A short write raises as well, so a true result means every body byte reached the file.
        if (file.write(body) != body.size())
            throw errors::Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
        return true;
    }

    bool Post(const QString& url, const QByteArray& data, const QString& cookies, IfxHttpResponsePtr& response) override
    {
        return Post(url, data, cookies, FCustomHeaders, response);
    }

    bool Post(const QString& url, const QByteArray& data, const QString& cookies, const QStringList& headers,
              IfxHttpResponsePtr& response) override
    {
        TfxHttpRequestParams params;
        params.Init(QStringLiteral("POST"), url);
        params.URLData = data;
        params.Cookies = cookies;
        // This type is only the default: a non-empty FContentType replaces it in Execute.
        params.ContentType = BinaryContentType;
        return Execute(params, headers, response);
    }

    bool PostForm(const QString& url, const QString& formData, const QString& cookies,
                  IfxHttpResponsePtr& response) override
    {
        return PostForm(url, formData, cookies, FCustomHeaders, response);
    }

    bool PostForm(const QString& url, const QString& formData, const QString& cookies, const QStringList& headers,
                  IfxHttpResponsePtr& response) override
    {
        TfxHttpRequestParams params;
        params.Init(QStringLiteral("POST"), url);
        // The form text goes out as UTF-8 bytes, matching the charset named in FormContentType.
        params.URLData = formData.toUtf8();
        params.Cookies = cookies;
        params.ContentType = FormContentType;
        return Execute(params, headers, response);
    }

    bool PostFormText(const QString& url, const QString& formData, QString& text, QString& cookies) override
    {
        IfxHttpResponsePtr response;
        // No cookies are sent; the cookies handed back come from the last response of the redirect
        // chain.
        if (!PostForm(url, formData, {}, response))
            return false;
        text = DecodeHttpText(ReadDocument(*response));
        cookies = response->GetCookies();
        return true;
    }

    bool PostFormText(const QString& url, const QString& formData, QString& text) override
    {
        QString cookies;
        return PostFormText(url, formData, text, cookies);
    }

    bool SameError(const std::exception& error, int errCode) override { return FLib->SameError(error, errCode); }

    // Only host and port change; the proxy credentials and the auto-auth flag stay as they were
    // set.
    bool UseSystemProxy() override
    {
        QString host;
        QString port;
        if (!GetSystemProxy(host, port))
            return false;
        FProxyServer = host;
        FProxyPort = port;
        return true;
    }

private:
    bool Execute(const TfxHttpRequestParams& request, const QStringList& headers, IfxHttpResponsePtr& response)
    {
        // Works on a copy, because the redirect loop rewrites URL while the caller's params stay
        // const.
        TfxHttpRequestParams params = request;
        params.ProxyServer = FProxyServer;
        params.ProxyPort = FProxyPort;
        params.ProxyAutoAuth = FProxyAutoAuth;
        params.ProxyUserName = FProxyUserName;
        params.ProxyPassword = FProxyPassword;
        if (!FContentType.isEmpty())
            params.ContentType = FContentType;
        // Only the address is stored: headers is the caller's list and outlives Execute, which
        // covers every pass.
        params.CustomHeaders = &headers;
        for (int pass = 0; pass < MaxPasses; ++pass) {
            // Each pass replaces response, so the caller receives the last response, whether it is
            // a redirect or not.
            response = FLib->DoRequest(params);
            const int status = response->GetStatusCode();
            if (status != 301 && status != 302)
                break;
            // The next pass keeps method, body and cookies. HeaderValue keeps the blank after the
            // colon, hence the trim.
            params.URL = HeaderValue(response->GetHeaders(), QStringLiteral("Location")).trimmed();
        }
        // Only a final 200 counts as success, so a chain that ends on a redirect returns false.
        return response->GetStatusCode() == 200;
    }

    IfxHttpLibPtr FLib;
    QString FProxyServer;
    QString FProxyPort;
    bool FProxyAutoAuth = false;
    QString FProxyUserName;
    QString FProxyPassword;
    QString FContentType;
    QStringList FCustomHeaders;
};

} // namespace

// The library pointer is moved into the request, which keeps the library alive as long as the
// request lives.
IfxHttpRequestPtr CreateHttpRequest(IfxHttpLibPtr lib) { return std::make_shared<TfxHttpRequest>(std::move(lib)); }

QString DecodeHttpText(const QByteArray& body)
{
    // The UTF-8 mark is three bytes and each UTF-16 mark is two; each mark is stripped before
    // decoding. The three prefixes cannot overlap, so the order of the tests does not change the
    // outcome.
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.constData() + 3, body.size() - 3);
    if (body.startsWith("\xFF\xFE")) {
        // A stateless decoder converts the rest in one call and keeps no state afterwards.
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return decoder(QByteArrayView(body).sliced(2));
    }
    if (body.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decoder(QByteArrayView(body).sliced(2));
    }
    // Without a mark, the bytes are read in the system's local 8-bit encoding, not as UTF-8.
    return QString::fromLocal8Bit(body);
}

} // namespace server
