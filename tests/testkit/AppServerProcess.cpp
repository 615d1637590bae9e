/*
 * Holds the code shared by both platforms' server wrappers, plus the libcurl client for tests.
 * Each platform constructor gathers the server's start-up output until HasPortLine sees a complete
 * "PORT=" line, then passes it to TakeStartLines, which fills FPort and FCorbaPort. WireClient
 * owns one curl handle from construction to destruction. PostForm, PostBinary and PostRaw build a
 * body and header list and go through Perform. Send issues a bodiless request with a custom verb.
 * Every request resets the handle's options first, so nothing set by an earlier call carries over.
 */
#include "testkit/AppServerProcess.h"

#include <curl/curl.h>

namespace testkit {

void AppServerProcess::TakeStartLines(const QByteArray& out)
{
    // "PORT=" ends the start-up lines; "CORBA_PORT=" may come before it.
    for (const QByteArray& line : out.split('\n')) {
        // "PORT=" is 5 characters and "CORBA_PORT=" is 11. A later line of either kind overrides
        // an earlier one. A value that is not a number gives 0, which Started() reports as not
        // started.
        if (line.startsWith("PORT="))
            FPort = line.mid(5).trimmed().toInt();
        else if (line.startsWith("CORBA_PORT="))
            FCorbaPort = line.mid(11).trimmed().toInt();
    }
}

bool AppServerProcess::HasPortLine(const QByteArray& out)
{
    // True only for a "PORT=" line that has its ending newline: "PORT=8080" gives false until "\n"
    // arrives, so a port number split across two reads is never parsed in part. For a match inside
    // the text, the newline search starts just after the newline that precedes "PORT=".
    const qsizetype at = out.startsWith("PORT=") ? 0 : out.indexOf("\nPORT=");
    return at >= 0 && out.indexOf('\n', at == 0 ? 0 : at + 1) >= 0;
}

namespace {

// The libcurl write callback appends size*n bytes to the QByteArray given as WRITEDATA. Returning
// the full count tells curl every byte was taken.
size_t Collect(char* data, size_t size, size_t n, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * n));
    return size * n;
}

// Every character outside the unreserved set is encoded, and so is "_", because it is in the
// include list: "a_b c" becomes "a%5Fb%20c".
QByteArray Encode(const QByteArray& value) { return value.toPercentEncoding(QByteArray(), QByteArray("_")); }

} // namespace

WireClient::WireClient(const QString& url) : FUrl(url), FCurl(curl_easy_init()) {}

WireClient::~WireClient() { curl_easy_cleanup(static_cast<CURL*>(FCurl)); }

HttpReply WireClient::Perform(const QByteArray& url, const QByteArray* body, const QList<QByteArray>& headers)
{
    CURL* c = static_cast<CURL*>(FCurl);
    // Clears the options of the previous request, so a GET after a POST carries no old body or
    // headers.
    curl_easy_reset(c);
    HttpReply reply;
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.constData());
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
        // The explicit size sends a body containing zero bytes in full, rather than stopping at
        // the first one.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.Body);
    if (!FCa.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, FCa.constData());
    if (!FCert.isEmpty())
        curl_easy_setopt(c, CURLOPT_SSLCERT, FCert.constData());
    if (!FKey.isEmpty())
        curl_easy_setopt(c, CURLOPT_SSLKEY, FKey.constData());
    CURLcode rc = curl_easy_perform(c);
    // The header list is freed only after the transfer, because curl reads it while performing.
    curl_slist_free_all(list);
    if (rc != CURLE_OK) {
        // For example, a refused connection (CURLE_COULDNT_CONNECT, 7) gives Status -7, which can
        // never be confused with an HTTP code.
        reply.Status = -rc; // a transport failure: negative curl code
        return reply;
    }
    // Status is a long, which is the type CURLINFO_RESPONSE_CODE writes.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.Status);
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type)
        reply.ContentType = type;
    return reply;
}

HttpReply WireClient::PostForm(const QList<QPair<QByteArray, QByteArray>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Only the values are percent-encoded. Field names are sent exactly as given.
        body += name + '=' + Encode(value);
    }
    return Perform(FUrl.toUtf8(), &body, {"Content-Type: application/x-www-form-urlencoded;charset=utf-8"});
}

HttpReply WireClient::PostBinary(const QByteArray& method, const QByteArray& sessionId, const QByteArray& body)
{
    return Perform(FUrl.toUtf8(), &body,
                   {"Content-Type: application/octet-stream", "method: " + method, "sessionid: " + sessionId});
}

HttpReply WireClient::PostRaw(const QByteArray& contentType, const QByteArray& body)
{
    return Perform(FUrl.toUtf8(), &body, {"Content-Type: " + contentType});
}

void WireClient::SetTls(const QString& caFile, const QString& certFile, const QString& keyFile)
{
    // The paths are kept as local 8-bit bytes, so their data pointers stay valid for the curl
    // options. An empty path makes Perform skip that option.
    FCa = caFile.toLocal8Bit();
    FCert = certFile.toLocal8Bit();
    FKey = keyFile.toLocal8Bit();
}

HttpReply WireClient::Send(const QByteArray& verb, const QByteArray& path)
{
    CURL* c = static_cast<CURL*>(FCurl);
    QByteArray url = FUrl.toUtf8();
    if (url.endsWith('/'))
        url.chop(1);
    curl_easy_reset(c);
    HttpReply reply;
    curl_easy_setopt(c, CURLOPT_URL, (url + path).constData());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.constData());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.Body);
    // On a transport failure Status stays 0 here, unlike Perform, which stores a negative curl
    // code.
    if (curl_easy_perform(c) == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.Status);
    return reply;
}

} // namespace testkit
