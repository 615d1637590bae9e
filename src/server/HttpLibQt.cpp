#include "server/HttpLibQt.h"

#include "platform/PlatformErrors.h"
#include "server/ReplyLimit.h"
#include "server/StallLimit.h"
#include "server/WinHttpLibBase.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <exception>

namespace server {

int32_t QtReplyErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    // A host or network that cannot be reached (the socket layer's "network
    // error" comes through as an unknown network error).
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return WinHttpErrCannotConnect;
    case QNetworkReply::HostNotFoundError:
        return WinHttpErrNameNotResolved;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return WinHttpErrTimeout;
    case QNetworkReply::OperationCanceledError:
        return WinHttpErrOperationCancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return WinHttpErrSecureFailure;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return WinHttpErrProxyAuthRequired;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
        return WinHttpErrInvalidServerResponse;
    default:
        return WinHttpErrConnectionError;
    }
}

namespace {

// Certificate and key from a PKCS#12 file (empty pass phrase) or a PEM file.
void LoadClientCertificate(const QString& location, QSslConfiguration& ssl)
{
    QFile file(location);
    if (!file.open(QIODevice::ReadOnly))
        RaiseWinHttpError(
            QStringLiteral("The client certificate \"%1\" cannot be opened: %2").arg(location, file.errorString()),
            WinHttpErrClientAuthCertNeeded);
    const QByteArray data = file.readAll();
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    file.seek(0);
    if (!data.contains("-----BEGIN") && QSslCertificate::importPkcs12(&file, &key, &certificate, &chain)) {
        ssl.setLocalCertificateChain(QList<QSslCertificate>{certificate} + chain);
        ssl.setPrivateKey(key);
        return;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(data, QSsl::Pem);
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(data, algorithm, QSsl::Pem);
        if (!key.isNull())
            break;
    }
    if (certificates.isEmpty() || key.isNull())
        RaiseWinHttpError(
            QStringLiteral("The client certificate \"%1\" holds no usable certificate and key").arg(location),
            WinHttpErrClientAuthCertNeeded);
    ssl.setLocalCertificateChain(certificates);
    ssl.setPrivateKey(key);
}

// The request of the record: no redirects, HTTP/1.1, no time-out of Qt's
// own (the stall limit stands for it), "identity" encoding, the client
// certificate for https, the content type, cookies and custom headers.
QNetworkRequest MakeRequest(const TfxHttpRequestParams& params, const QString& clientCertLocation)
{
    QNetworkRequest request{QUrl(params.URL)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(0);
    request.setRawHeader("Accept-Encoding", "identity");

    if (params.URL.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!clientCertLocation.isEmpty())
            LoadClientCertificate(clientCertLocation, ssl);
        request.setSslConfiguration(ssl);
    }

    if (!params.ContentType.isEmpty())
        request.setRawHeader("Content-Type", params.ContentType.toUtf8());
    if (!params.Cookies.isEmpty())
        request.setRawHeader("Cookie", params.Cookies.toUtf8());
    if (params.CustomHeaders) {
        for (const QString& line : *params.CustomHeaders) {
            const auto [name, value] = SplitNameValue(line);
            if (!name.isEmpty())
                request.setRawHeader(name.toUtf8(), value.toUtf8());
        }
    }
    return request;
}

// The named proxy of the record (with the user's own credentials unless it
// authenticates by itself), or none at all.
QNetworkProxy ProxyOf(const TfxHttpRequestParams& params)
{
    if (params.ProxyServer.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const quint16 port = static_cast<quint16>(params.ProxyPort.trimmed().toUShort());
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, params.ProxyServer, port);
    if (!params.ProxyAutoAuth) {
        proxy.setUser(params.ProxyUserName);
        proxy.setPassword(params.ProxyPassword);
    }
    return proxy;
}

// Runs the reply to its end in a local event loop. A reply larger than the
// client may hold is given up as soon as its length is announced or its
// body passes the bound (ReplyTooLargeError); silence for the stall limit
// gives the exchange up with the time-out code, every byte that goes either
// way starting the wait again.
void RunToEnd(QNetworkReply& reply)
{
    const qint64 limit = MaxReplyBytes();
    bool tooLarge = false;
    auto checkSize = [&](qint64 size) {
        if (size > limit && !tooLarge) {
            tooLarge = true;
            reply.abort();
        }
    };
    bool stalled = false;
    QTimer stall;
    stall.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: never before the limit.
    stall.setTimerType(Qt::PreciseTimer);
    stall.setInterval(std::chrono::milliseconds(StallLimitMs()));
    auto activity = [&stall] { stall.start(); };

    // The context of every connection below: they end with this call (before
    // the locals they refer to), not with the reply.
    const QObject connections;
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &connections, [&] {
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            checkSize(length.toLongLong());
    });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &connections,
                     [&](qint64 received, qint64) { checkSize(received); });
    QObject::connect(&stall, &QTimer::timeout, &connections, [&] {
        stalled = true;
        reply.abort();
    });
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &connections, activity);
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &connections, activity);
    QObject::connect(&reply, &QNetworkReply::uploadProgress, &connections, activity);
    stall.start();

    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    stall.stop();
    if (tooLarge)
        throw ReplyTooLargeError();
    if (stalled)
        RaiseWinHttpError(StallText(), WinHttpErrTimeout);
}

// The HTTP status of a finished reply. No status, or an error below HTTP
// after the headers (the connection dropped in the middle of the body),
// fails the exchange; HTTP's own error statuses (codes from 201 on) are
// answers and pass on to the caller.
int StatusOf(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        RaiseWinHttpError(reply.errorString(), QtReplyErrorCode(reply.error()));
    if (reply.error() != QNetworkReply::NoError && reply.error() < QNetworkReply::ContentAccessDenied)
        RaiseWinHttpError(reply.errorString(), QtReplyErrorCode(reply.error()));
    return status.toInt();
}

// The response record of a finished reply: status, reason, raw headers, the
// cookies it sets and the body.
IfxHttpResponsePtr ResponseOf(QNetworkReply& reply, int status)
{
    QStringList headers;
    for (const QNetworkReply::RawHeaderPair& pair : reply.rawHeaderPairs())
        headers.append(QString::fromLatin1(pair.first + ": " + pair.second));
    const QString cookies = QString::fromLatin1(reply.rawHeader("Set-Cookie"));
    return std::make_shared<TfxHttpResponse>(status,
                                             reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                             headers, cookies, reply.readAll());
}

class TQtHttpLib : public TWinHttpLibBase {
public:
    // The exchange needs an event loop of its own; it runs on a thread of its
    // own too, so that the caller's pending events (timers, queued calls,
    // window messages of the user interface thread) wait until it is done
    // instead of running in the middle of a request.
    IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& params) override
    {
        IfxHttpResponsePtr response;
        std::exception_ptr error;
        // A QThread, not a bare system thread: only there do Qt's timers (the
        // stall limit) run.
        const std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                response = Exchange(params);
            } catch (...) {
                error = std::current_exception();
            }
        }));
        worker->start();
        worker->wait();
        if (error)
            std::rethrow_exception(error);
        return response;
    }

private:
    IfxHttpResponsePtr Exchange(const TfxHttpRequestParams& params)
    {
        CheckWinHttpScheme(params.URL);
        QNetworkAccessManager manager;
        const QNetworkRequest request = MakeRequest(params, ClientCertLocation());
        manager.setProxy(ProxyOf(params));
        const std::unique_ptr<QNetworkReply> reply(
            manager.sendCustomRequest(request, params.Method.toUpper().toLatin1(), params.URLData));
        RunToEnd(*reply);
        const int status = StatusOf(*reply);
        return ResponseOf(*reply, status);
    }
};

} // namespace

IfxHttpLibPtr CreateQtHttpLib() { return std::make_shared<TQtHttpLib>(); }

} // namespace server
