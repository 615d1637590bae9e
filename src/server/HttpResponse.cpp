/*
 * Holds a received response in memory, and offers header lookup and whole-body reading over any
 * IfxHttpResponse.
 */
#include "server/HttpResponse.h"

namespace server {

TfxHttpResponse::TfxHttpResponse(int statusCode, QString statusText, QStringList headers, QString cookies,
                                 QByteArray body)
    : FStatusCode(statusCode), FStatusText(std::move(statusText)), FHeaders(std::move(headers)),
      FCookies(std::move(cookies)), FBody(std::move(body))
{
    // The buffer reads FBody in place. FBody is declared before FDocument, so it is built first,
    // and opening the buffer here makes the document readable at once.
    FDocument.setBuffer(&FBody);
    FDocument.open(QIODevice::ReadOnly);
}

QString HeaderValue(const QStringList& headers, const QString& name)
{
    for (const QString& line : headers) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        // "Location: /a" looked up as "location" gives " /a", leading blank kept.
        if (QStringView(line).left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1);
    }
    return {};
}

QByteArray ReadDocument(IfxHttpResponse& response)
{
    QIODevice& document = response.GetDocument();
    // Rewinding first means an earlier partial read never shortens the result.
    document.seek(0);
    return document.readAll();
}

} // namespace server
