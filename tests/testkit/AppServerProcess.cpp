#include "testkit/AppServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace testkit {

AppServerProcess::AppServerProcess(const QString& executable, const QStringList& arguments, int port)
{
    FProcess.setProgram(executable);
    FProcess.setArguments(arguments + QStringList{QStringLiteral("--port"), QString::number(port)});
    // The server ends with the test program even when the test crashes.
    FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The log goes to a file: a pipe is read only while this thread waits on
    // the server, and a full pipe would stall the server in the middle of a
    // reply while the test waits on something else (an updater run).
    FLogFile = FLogDir.filePath(QStringLiteral("appserver.log"));
    FProcess.setStandardErrorFile(FLogFile);
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << executable.toStdString();
        return;
    }
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // "PORT=" ends the start-up lines; "CORBA_PORT=" may come before it.
    auto portLine = [&out]() -> qsizetype {
        const qsizetype at = out.startsWith("PORT=") ? 0 : out.indexOf("\nPORT=");
        if (at < 0)
            return -1;
        const qsizetype from = at == 0 ? 0 : at + 1;
        return out.indexOf('\n', from) >= 0 ? from : -1;
    };
    while (timer.elapsed() < 15000 && portLine() < 0) {
        if (!FProcess.waitForReadyRead(500) && FProcess.state() != QProcess::Running)
            break;
        out += FProcess.readAllStandardOutput();
    }
    auto valueAt = [&out](qsizetype at, qsizetype skip) {
        return out.mid(at + skip, out.indexOf('\n', at) - at - skip).trimmed().toInt();
    };
    const qsizetype at = portLine();
    if (at >= 0)
        FPort = valueAt(at, 5);
    const qsizetype corbaAt = out.indexOf("CORBA_PORT=");
    if (corbaAt >= 0)
        FCorbaPort = valueAt(corbaAt, 11);
    if (FPort <= 0)
        ADD_FAILURE() << "appserver did not start: " << (out + LogText()).toStdString();
}

AppServerProcess::~AppServerProcess() { Stop(); }

void AppServerProcess::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QByteArray AppServerProcess::LogText()
{
    // Lines written meanwhile are read once the log has stayed the same
    // for a moment.
    QFile log(FLogFile);
    qint64 size = -1;
    for (int quiet = 0; quiet < 2 && FProcess.state() == QProcess::Running;) {
        QThread::msleep(50);
        const qint64 now = QFileInfo(FLogFile).size();
        quiet = now == size ? quiet + 1 : 0;
        size = now;
    }
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return log.readAll();
}

namespace {

size_t Collect(char* data, size_t size, size_t n, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * n));
    return size * n;
}

QByteArray Encode(const QByteArray& value) { return value.toPercentEncoding(QByteArray(), QByteArray("_")); }

} // namespace

WireClient::WireClient(const QString& url) : FUrl(url), FCurl(curl_easy_init()) {}

WireClient::~WireClient() { curl_easy_cleanup(static_cast<CURL*>(FCurl)); }

HttpReply WireClient::Perform(const QByteArray& url, const QByteArray* body, const QList<QByteArray>& headers)
{
    CURL* c = static_cast<CURL*>(FCurl);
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
    curl_slist_free_all(list);
    if (rc != CURLE_OK) {
        reply.Status = -rc; // a transport failure: negative curl code
        return reply;
    }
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
    if (curl_easy_perform(c) == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.Status);
    return reply;
}

} // namespace testkit
