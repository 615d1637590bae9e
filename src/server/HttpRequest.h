// The HTTP request layer: a small client interface over an IfxHttpLib.
//
// IfxHttpRequest keeps proxy settings, an optional content type that
// overrides each operation's own, and a custom-header list sent with every
// request. Each Get/Post call builds its own TfxHttpRequestParams, hands it to
// the library and follows up to four redirects itself (five passes at most:
// on 301 or 302 the next pass goes to the trimmed "Location" value with the
// same method and body; a relative location is used as it stands). The last
// response is handed out; the operation returns true only for a final 200.
// Library errors pass through unchanged; SameError classifies them.
//
// The Post/PostForm overloads that take a header list send that list instead
// of the object's own, so callers on several threads never share one header
// set. Settings are meant to be made once, before requests run; after that
// the object may be used from several threads at once.
#pragma once

#include "server/HttpLib.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace server {

class IfxHttpRequest {
public:
    virtual ~IfxHttpRequest() = default;

    virtual QString GetProxyServer() const = 0;
    virtual void SetProxyServer(const QString& value) = 0;
    virtual QString GetProxyPort() const = 0;
    virtual void SetProxyPort(const QString& value) = 0;
    virtual bool GetProxyAutoAuth() const = 0;
    virtual void SetProxyAutoAuth(bool value) = 0;
    virtual QString GetProxyUserName() const = 0;
    virtual void SetProxyUserName(const QString& value) = 0;
    virtual QString GetProxyPassword() const = 0;
    virtual void SetProxyPassword(const QString& value) = 0;
    virtual QString GetContentType() const = 0;
    virtual void SetContentType(const QString& value) = 0;
    // The object's own header list (name=value lines), sent with every request.
    virtual QStringList& GetCustomHeaders() = 0;

    virtual bool Get(const QString& url, const QString& cookies, IfxHttpResponsePtr& response) = 0;
    virtual bool GetText(const QString& url, const QString& cookies, QString& text) = 0;
    virtual bool GetText(const QString& url, QString& text) = 0;
    // On success writes the body to the file (created or overwritten); raises
    // when the file cannot be created. On failure no file is written.
    virtual bool GetFile(const QString& url, const QString& fileName) = 0;
    // Raw bytes, content type "application/octet-stream".
    virtual bool Post(const QString& url, const QByteArray& data, const QString& cookies,
                      IfxHttpResponsePtr& response) = 0;
    virtual bool Post(const QString& url, const QByteArray& data, const QString& cookies, const QStringList& headers,
                      IfxHttpResponsePtr& response) = 0;
    // A form text sent as UTF-8, content type
    // "application/x-www-form-urlencoded;charset=utf-8".
    virtual bool PostForm(const QString& url, const QString& formData, const QString& cookies,
                          IfxHttpResponsePtr& response) = 0;
    virtual bool PostForm(const QString& url, const QString& formData, const QString& cookies,
                          const QStringList& headers, IfxHttpResponsePtr& response) = 0;
    virtual bool PostFormText(const QString& url, const QString& formData, QString& text, QString& cookies) = 0;
    virtual bool PostFormText(const QString& url, const QString& formData, QString& text) = 0;

    virtual bool SameError(const std::exception& error, int errCode) = 0;
    // When GetSystemProxy finds a proxy, sets proxy host and port and returns
    // true; otherwise changes nothing and returns false.
    virtual bool UseSystemProxy() = 0;
};

using IfxHttpRequestPtr = std::shared_ptr<IfxHttpRequest>;

IfxHttpRequestPtr CreateHttpRequest(IfxHttpLibPtr lib);

// A body as text: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects
// that encoding and is skipped; without one the system's 8-bit encoding is
// used.
QString DecodeHttpText(const QByteArray& body);

} // namespace server
