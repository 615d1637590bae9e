/*
 * Implements TfxHTTPConnection, which turns every server operation into one POST to a single URL.
 * The constructor reads its settings, from the ini section or from the defaults, and uses them to
 * make the library and request object, set the proxy, TLS, reply bound and stall limit. Form
 * operations go through DoPostParams and compressed ProcessJob through DoPostData. Both send
 * library failures through HandleConnectionError and take their body from ReadReply. The string
 * variants decode the body as UTF-8, and StartJob and CancelJob read a quoted integer out of it.
 */
#include "server/HttpConnection.h"

#include "errors/ENError.h"
#include "server/DefaultConnectionParams.h"
#include "server/HttpLibTable.h"
#include "server/HttpParams.h"
#include "server/ReplyLimit.h"
#include "server/StallLimit.h"
#include "support/Compression.h"
#include "support/IniFile.h"
#include "support/XmlRawText.h"

#include <QBuffer>

namespace server {

namespace {

const QString HttpSection = QStringLiteral("HTTP");

// Project exceptions give their own Message; any other std::exception gives what() read as UTF-8.
QString MessageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const errors::Exception*>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}

} // namespace

QString NoServerConnectionText() { return QStringLiteral("Нет соединения с сервером приложений."); }

TfxHTTPConnection::TfxHTTPConnection(const support::TMemIniFile* iniFile)
{
    // With an ini file, a missing key reads as an empty string and the default parameters are not
    // consulted; only a null iniFile falls back to them.
    auto read = [iniFile](const char* key) {
        const QString name = QString::fromLatin1(key);
        return iniFile ? iniFile->ReadString(HttpSection, name, {}) : GetDefaultConnectionParam(name);
    };

    IfxHttpLibPtr lib = CreateHttpLib(read("HttpLib"));
    FHTTP = CreateHttpRequest(lib);
    FURL = read("URL");

    const QString proxyPort = read("ProxyPort");
    const QString proxyAuthentication = read("ProxyAuthentication");
    const QString proxyUser = read("ProxyUser");
    const QString proxyPassword = read("ProxyPassword");
    const QString proxyServer = read("ProxyServer");
    const QString proxyEnable = read("ProxyEnable");
    ConfigureProxy(proxyPort, proxyAuthentication, proxyUser, proxyPassword, proxyServer, proxyEnable);

    const QString keyPass = read("ClientPrivateKeyPass");
    const QString caCertificate = read("CACertificate");
    const QString privateKey = read("ClientPrivateKey");
    const QString certificate = read("ClientCertificate");
    lib->SSLConfigure(certificate, privateKey, keyPass, caCertificate);

    // A blank or absent MaxReplySize leaves the current bound as it is; text that is not a number
    // reaches SetMaxReplyBytes as 0.
    const QString maxReply = read("MaxReplySize").trimmed();
    if (!maxReply.isEmpty())
        SetMaxReplyBytes(maxReply.toLongLong());
    SetStallLimitText(read("StallTimeout"));
}

TfxHTTPConnection::~TfxHTTPConnection() = default;

void TfxHTTPConnection::ConfigureProxy(const QString& proxyPort, const QString& proxyAuthentication,
                                       const QString& proxyUser, const QString& proxyPassword,
                                       const QString& proxyServer, const QString& proxyEnable)
{
    // ProxyEnable "true" in any letter case turns the proxy on; so does an empty ProxyEnable with
    // a server named. For example, "False" with "proxy:3128" uses no proxy, and "TRUE" with no
    // server uses the system proxy.
    const bool useProxy = proxyEnable.toUpper() == QLatin1String("TRUE")
        || (proxyEnable.isEmpty() && !proxyServer.isEmpty());
    if (!useProxy)
        return;
    if (!proxyServer.isEmpty()) {
        FHTTP->SetProxyServer(proxyServer);
        FHTTP->SetProxyPort(proxyPort);
    } else {
        FHTTP->UseSystemProxy();
    }
    const QString authentication = proxyAuthentication.toUpper();
    // Authentication "" or "AUTO" means automatic, "TRUE" or "MANUAL" means the configured user
    // and password; any other value, such as "FALSE", leaves the request's authentication settings
    // untouched.
    if (authentication.isEmpty() || authentication == QLatin1String("AUTO")) {
        FHTTP->SetProxyAutoAuth(true);
    } else if (authentication == QLatin1String("TRUE") || authentication == QLatin1String("MANUAL")) {
        FHTTP->SetProxyAutoAuth(false);
        FHTTP->SetProxyUserName(proxyUser);
        FHTTP->SetProxyPassword(proxyPassword);
    }
}

// Must be called inside a catch block, since the bare throw rethrows the exception being handled.
// An ENError passes first so it is never wrapped again, and exceptions not derived from
// std::exception match neither handler and propagate unchanged.
void TfxHTTPConnection::HandleConnectionError()
{
    try {
        throw;
    } catch (const errors::ENError&) {
        throw;
    } catch (const std::exception& error) {
        if (!FHTTP->SameError(error, HttpErrCannotConnect))
            throw;
        const QString text = NoServerConnectionText() + QStringLiteral("\r\r") + MessageOf(error);
        throw errors::ENError(text, text, QString(), errors::ENError::ServerConnectionLost);
    }
}

QByteArray TfxHTTPConnection::ReadReply(bool ok, const IfxHttpResponsePtr& response)
{
    // When ok is false the body is ignored and only the status text is raised.
    if (!ok)
        throw errors::Exception(response->GetStatusText());
    QIODevice& document = response->GetDocument();
    // An in-memory body is shared rather than copied when it is not marked.
    if (const auto* buffer = qobject_cast<const QBuffer*>(&document)) {
        const QByteArray& body = buffer->data();
        if (!body.startsWith(support::CompressedMarker))
            return body;
        return UnpackWithinReplyLimit(body);
    }
    // Seekable devices are rewound so that readAll returns the whole body even if it was read
    // before; sequential ones are read from where they stand.
    if (!document.isSequential())
        document.seek(0);
    const QByteArray body = document.readAll();
    return body.startsWith(support::CompressedMarker) ? UnpackWithinReplyLimit(body) : body;
}

QByteArray TfxHTTPConnection::DoPostParams(const QString& method, const QString& name, const QString& value)
{
    TfxHttpParams fields;
    fields.SetValue(QStringLiteral("method"), method);
    fields.SetValue(QStringLiteral("sessionid"), QString::number(FSessionID.load()));
    if (!name.isEmpty())
        fields.SetValue(name, value);
    // Each request has its own (empty) header set, so a binary request running
    // at the same time on another thread cannot lend it its headers.
    const QStringList headers;
    IfxHttpResponsePtr response;
    bool ok = false;
    // HandleConnectionError never returns, so ReadReply is reached only after PostForm itself
    // returned.
    try {
        ok = FHTTP->PostForm(FURL, fields.GetURLStr(), {}, headers, response);
    } catch (...) {
        HandleConnectionError();
    }
    return ReadReply(ok, response);
}

QString TfxHTTPConnection::DoPostParamsStr(const QString& method, const QString& name, const QString& value)
{
    return QString::fromUtf8(DoPostParams(method, name, value));
}

QByteArray TfxHTTPConnection::DoPostData(const QByteArray& data)
{
    const QStringList headers{QStringLiteral("method=job_process"),
                              QStringLiteral("sessionid=") + QString::number(FSessionID.load())};
    // Copied because CompressIfLarge changes its argument in place, leaving the caller's bytes as
    // they were.
    QByteArray body = data;
    support::CompressIfLarge(body);
    IfxHttpResponsePtr response;
    bool ok = false;
    try {
        ok = FHTTP->Post(FURL, body, {}, headers, response);
    } catch (...) {
        HandleConnectionError();
    }
    return ReadReply(ok, response);
}

QString TfxHTTPConnection::ProcessJob(const QString& task, bool compress)
{
    return QString::fromUtf8(ProcessJobUtf8(task, compress));
}

QByteArray TfxHTTPConnection::ProcessJobUtf8(const QString& task, bool compress)
{
    // With compress the task goes as a binary body; otherwise as the form field "task" of method
    // job_process.
    if (compress)
        return DoPostData(task.toUtf8());
    return DoPostParams(QStringLiteral("job_process"), QStringLiteral("task"), task);
}

int32_t TfxHTTPConnection::StartJob(const QString& task)
{
    const QString reply = DoPostParamsStr(QStringLiteral("job_start"), QStringLiteral("task"), task);
    // The id is the integer between `job_id="` and the next quote: a reply holding job_id="42"
    // gives 42.
    return support::ExtractIntVal(reply, QStringLiteral("job_id=\""), QStringLiteral("\""));
}

bool TfxHTTPConnection::CancelJob(int32_t jobId)
{
    const QString reply = DoPostParamsStr(QStringLiteral("job_cancel"), QStringLiteral("job_id"),
                                          QString::number(jobId));
    // Only a value above zero counts as cancelled: ok="1" gives true, ok="0" gives false.
    return support::ExtractIntVal(reply, QStringLiteral("ok=\""), QStringLiteral("\"")) > 0;
}

QVariant TfxHTTPConnection::GetJobStatus(int32_t jobId)
{
    return DoPostParamsStr(QStringLiteral("job_get_status"), QStringLiteral("job_id"), QString::number(jobId));
}

QString TfxHTTPConnection::FetchJob(int32_t jobId)
{
    return DoPostParamsStr(QStringLiteral("job_fetch"), QStringLiteral("job_id"), QString::number(jobId));
}

QVariant TfxHTTPConnection::GetMetadata(const QString& providerName)
{
    return DoPostParamsStr(QStringLiteral("get_metadata"), QStringLiteral("provider_name"), providerName);
}

} // namespace server
