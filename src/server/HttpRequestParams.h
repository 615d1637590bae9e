// TfxHttpRequestParams: one HTTP exchange as the request layer hands it to a
// library (IfxHttpLib). A plain value; each call works on its own copy.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

namespace server {

struct TfxHttpRequestParams {
    QString Method; // "GET" or "POST"
    QString URL; // absolute URL
    QByteArray URLData; // request body, may be empty
    QString ContentType; // Content-Type header; empty means none
    QString Cookies; // name=value pairs separated by ";"; empty means none
    // Extra request headers as name=value lines; null means none. Not owned:
    // the list must outlive the exchange.
    const QStringList* CustomHeaders = nullptr;
    QString ProxyServer; // proxy host; empty means direct
    QString ProxyPort; // proxy port as text
    bool ProxyAutoAuth = false; // authenticate to the proxy as the logged-on user
    QString ProxyUserName;
    QString ProxyPassword;

    // Clears every field, then sets Method and URL.
    void Init(const QString& method, const QString& url)
    {
        *this = TfxHttpRequestParams{};
        Method = method;
        URL = url;
    }
};

// A "name=value" text (a custom header line, one cookie) split at its first
// "=": the name, and the value, empty when there is no "=".
inline std::pair<QString, QString> SplitNameValue(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    return {eq < 0 ? text : text.left(eq), eq < 0 ? QString() : text.mid(eq + 1)};
}

} // namespace server
