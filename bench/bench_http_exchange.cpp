// Per-exchange cost of the HTTP transport against plain libcurl.
//
// A cpp-httplib server in this process answers every POST on 127.0.0.1 with
// the same ~100 KB reply. Measured, for HTTP and HTTPS (TLS 1.2, certificate
// made at start with the openssl tool):
//  - ours: 1000 sequential form requests through one TfxHTTPConnection
//    (pooled library, one kept-alive connection), reply decoded to text;
//  - curl: 1000 sequential POSTs of the same form body with one easy handle,
//    reply collected in memory.
//  - library: the same exchange through the pooled library alone (bytes);
// Prints requests per second of each and the ratios of the per-exchange
// times to curl's. The transport's figure includes turning the reply into
// text (UTF-8 decoding of 100 KB), which curl's does not.
//
// With "--keep-heap" the C library is asked to keep freed memory (no heap
// trimming, no separate mappings below 16 MB): each transport exchange makes
// and frees ~300 KB of buffers, and on a small, busy virtual machine handing
// that memory back to the system every time costs more than the exchange.
// Usage: bench_http_exchange [requests] [--keep-heap]
#include "server/HttpConnection.h"
#include "server/HttpLibCurl.h"
#include "server/HttpParams.h"
#include "support/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>
#include <curl/curl.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const QString Task = QStringLiteral(
    "<task name=\"CLIENTUPDATE\" action=\"get_file\" file=\"bin\\\\x.dll\" part=\"3\"/>");

std::string MakeReply()
{
    std::string reply = "<result><file part=\"3\"><![CDATA[";
    while (reply.size() < 100 * 1024)
        reply += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3ODkrLw==";
    reply += "]]></file></result>";
    return reply;
}

bool OpenSsl(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

bool MakeCertificates(const QString& dir)
{
    QFile ext(QDir(dir).filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") <= 0)
        return false;
    ext.close();
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return OpenSsl(dir,
                   QStringList{"req", "-x509"} + ec
                       + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "1", "-subj", "/CN=Bench CA"})
        && OpenSsl(dir,
                   QStringList{"req"} + ec
                       + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=server"})
        && OpenSsl(dir,
                   {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                    "-days", "1", "-extfile", "server.ext", "-out", "server.crt"});
}

size_t Collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

double RunOurs(const QString& url, const QString& caFile, int requests)
{
    const auto ini = support::TMemIniFile::FromText("[HTTP]\nURL=" + url + "\nCACertificate=" + caFile + "\n");
    server::TfxHTTPConnection connection(&ini);
    qsizetype total = 0;
    for (int i = 0; i < 20; ++i)
        total += connection.ProcessJob(Task, false).size();
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i)
        total += connection.ProcessJob(Task, false).size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (total == 0)
        std::fprintf(stderr, "empty replies\n");
    return requests / seconds;
}

// The pooled library alone: the same exchange, reply left as bytes.
double RunLib(const QString& url, const QString& caFile, int requests)
{
    auto lib = server::CreateCurlHttpLib();
    lib->SSLConfigure({}, {}, {}, caFile);
    server::TfxHttpRequestParams params;
    params.Init("POST", url);
    server::TfxHttpParams fields;
    fields.SetValue("method", "job_process");
    fields.SetValue("sessionid", "0");
    fields.SetValue("task", Task);
    params.URLData = fields.GetURLStr().toUtf8();
    params.ContentType = "application/x-www-form-urlencoded;charset=utf-8";
    qsizetype total = 0;
    for (int i = 0; i < 20; ++i)
        total += server::ReadDocument(*lib->DoRequest(params)).size();
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i)
        total += lib->DoRequest(params)->GetDocument().size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (total == 0)
        std::fprintf(stderr, "empty replies\n");
    return requests / seconds;
}

double RunCurl(const QString& url, const QString& caFile, int requests)
{
    CURL* curl = curl_easy_init();
    const std::string u = url.toStdString();
    const std::string ca = caFile.toStdString();
    server::TfxHttpParams fields;
    fields.SetValue("method", "job_process");
    fields.SetValue("sessionid", "0");
    fields.SetValue("task", Task);
    const std::string body = fields.GetURLStr().toStdString();
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded;charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, u.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!ca.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    }
    auto once = [&] {
        reply.clear();
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK)
            std::fprintf(stderr, "curl: %s\n", curl_easy_strerror(rc));
    };
    for (int i = 0; i < 20; ++i)
        once();
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i)
        once();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return requests / seconds;
}

void Measure(const char* label, httplib::Server& server, const QString& scheme, const QString& caFile, int requests)
{
    const std::string reply = MakeReply();
    server.Post("/", [&reply](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "text/xml"); });
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true); // no Nagle stalls: measure the clients, not delayed ACKs
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString url = QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port);

    double ours = 0;
    double lib = 0;
    double curl = 0;
    for (int round = 0; round < 3; ++round) { // best of three, alternating
        ours = std::max(ours, RunOurs(url, caFile, requests));
        lib = std::max(lib, RunLib(url, caFile, requests));
        curl = std::max(curl, RunCurl(url, caFile, requests));
    }
    std::printf("%-5s reply %zu bytes, %d requests: transport %.0f req/s, library %.0f req/s, curl %.0f req/s; "
                "time ratio transport/curl %.2f, library/curl %.2f\n",
                label, reply.size(), requests, ours, lib, curl, curl / ours, curl / lib);
    std::fflush(stdout);
    server.stop();
    thread.join();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int requests = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-heap") == 0) {
            mallopt(M_TRIM_THRESHOLD, 64 << 20);
            mallopt(M_MMAP_THRESHOLD, 16 << 20);
            std::printf("heap kept (no trimming)\n");
        } else {
            requests = std::atoi(argv[i]);
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        httplib::Server plain;
        Measure("HTTP", plain, "http", {}, requests);
    }
    QTemporaryDir dir;
    if (!MakeCertificates(dir.path())) {
        std::fprintf(stderr, "certificates could not be made\n");
        return 1;
    }
    {
        const std::string cert = QDir(dir.path()).filePath("server.crt").toStdString();
        const std::string key = QDir(dir.path()).filePath("server.key").toStdString();
        httplib::SSLServer tls(cert.c_str(), key.c_str());
        Measure("HTTPS", tls, "https", QDir(dir.path()).filePath("ca.crt"), requests);
    }
    return 0;
}
