// Fuzzes the reference server's handling of a task document, as it comes in
// the "task" field of job_process: the parse, the trust code, batches and
// ignore requests, and every task (sessions, CLIENTUPDATE with its file list
// and file names, PUBLIC). Each input runs in a session of its own (login as
// nobody before, logout after) on a small release folder; the server must
// answer every document with a reply and never fail.
#include "AppLog.h"
#include "AppServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct TFixture {
    QTemporaryDir Dir;
    std::unique_ptr<appserver::TAppServer> App;

    TFixture()
    {
        const QString release = Dir.filePath(QStringLiteral("release"));
        QDir().mkpath(release + QStringLiteral("/Lib"));
        const char* files[][2] = {
            {"MainController.exe", "MZ main controller"},
            {"updater.exe", "MZ updater"},
            {"ServIntf.dll", "server interface"},
            {"Lib/Reports.dll", "reports"},
            {"Zuv2Clnt.ini", "[COMMON]\r\nConnectionMode=HTTP\r\n"},
        };
        for (const auto& f : files) {
            QFile out(release + QLatin1Char('/') + QString::fromLatin1(f[0]));
            if (!out.open(QIODevice::WriteOnly))
                std::abort();
            out.write(f[1]);
        }
        appserver::OpenLog("/dev/null");
        appserver::ServerConfig cfg;
        cfg.ReleaseFolder = release.toStdString();
        cfg.LogRequests = false;
        cfg.RequireTrustCode = false; // reached by the fuzzer; a TRUST_CODE given is still checked
        cfg.LargeCompareFiles = size_t(1) << 40; // no background jobs: one input, one answer
        cfg.MaxSessions = 64;
        cfg.Users.push_back({"admin", "ver3:00000000000000000000000000000000", {}});
        App = std::make_unique<appserver::TAppServer>(cfg);
    }

    std::string Run(const std::string& task, const std::string& sessionId)
    {
        appserver::TWireRequest request;
        request.Method = "job_process";
        request.SessionId = sessionId;
        request.Task = task;
        request.Peer = "fuzz";
        return App->Handle(request).Body;
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

std::string SessionIdOf(const std::string& reply)
{
    const std::string mark = "SESSION_ID=\"";
    const size_t at = reply.find(mark);
    if (at == std::string::npos)
        return {};
    const size_t end = reply.find('"', at + mark.size());
    return reply.substr(at + mark.size(), end - at - mark.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFixture& f = Fixture();
    const std::string sid = SessionIdOf(f.Run("<SESSIONPROVIDER action=\"authentication\" LOGIN=\"nobody\" "
                                              "PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\"/>",
                                              "0"));
    if (sid.empty())
        std::abort();
    const std::string reply = f.Run(std::string(reinterpret_cast<const char*>(data), size), sid);
    if (reply.empty())
        std::abort();
    f.Run("<SESSIONPROVIDER action=\"logout\" SESSION_ID=\"" + sid + "\"/>", sid);
    return 0;
}
