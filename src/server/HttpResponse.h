// The answer of one HTTP exchange.
//
// IfxHttpResponse is what every HTTP library gives back: the body as a
// readable, seekable stream owned by the response, the header lines
// ("Name: value", names looked up ignoring case), the cookies the server set,
// the status code and the status text. Responses are shared (std::shared_ptr)
// and die with their last holder.
//
// TfxHttpResponse is the in-memory response both libraries build: every part
// is filled when it is made; the body is a QBuffer over the received bytes.
// Not for concurrent use of one object.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

namespace server {

class IfxHttpResponse {
public:
    virtual ~IfxHttpResponse() = default;
    virtual QIODevice& GetDocument() = 0;
    virtual QStringList GetHeaders() = 0;
    virtual QString GetCookies() = 0;
    virtual int GetStatusCode() = 0;
    virtual QString GetStatusText() = 0;
};

using IfxHttpResponsePtr = std::shared_ptr<IfxHttpResponse>;

class TfxHttpResponse : public IfxHttpResponse {
public:
    TfxHttpResponse(int statusCode, QString statusText, QStringList headers, QString cookies, QByteArray body);

    QIODevice& GetDocument() override { return FDocument; }
    QStringList GetHeaders() override { return FHeaders; }
    QString GetCookies() override { return FCookies; }
    int GetStatusCode() override { return FStatusCode; }
    QString GetStatusText() override { return FStatusText; }

private:
    int FStatusCode;
    QString FStatusText;
    QStringList FHeaders;
    QString FCookies;
    QByteArray FBody;
    QBuffer FDocument;
};

// Value of the first header line whose name (the text before the first ":")
// matches without regard to case; surrounding blanks of the value are kept.
// Empty when there is none.
QString HeaderValue(const QStringList& headers, const QString& name);

// The whole body of a response, read from its start.
QByteArray ReadDocument(IfxHttpResponse& response);

} // namespace server
