// appserver: the reference application server. Reads its configuration
// (ini file and options), opens the release, binds, prints "PORT=<n>" and
// serves until the process is asked to stop (interrupted from the console,
// or terminated). --list and --hash-password are the administrator's helpers
// for publishing a release.
#include "AppLog.h"
#include "AppServer.h"
#include "CorbaServer.h"
#include "Publication.h"
#include "WireServer.h"
#include "platform/ClosedPipes.h"
#include "platform/Heap.h"
#include "platform/ServerProcess.h"
#include "support/HashPassword.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace {

void ListRelease(const appserver::ServerConfig& cfg)
{
    auto pub = appserver::TPublication::Load(cfg);
    if (!pub->Release)
        throw std::runtime_error("no release folder configured");
    for (const auto& name : pub->ResourceOrder) {
        std::cout << "[" << name << "]\n";
        for (const auto& f : pub->Release->List(pub->Masks[name]))
            std::cout << "  " << f.Name << "  " << f.Size << "  " << pub->Release->Crc32(f) << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Replies of file parts are a few hundred kilobytes; keep such blocks in
    // the heap instead of mapping and faulting in fresh pages for each one.
    platform::TuneHeapForRepeatedLargeBlocks(16 << 20, 64 << 20);
    try {
        appserver::ServerConfig cfg = appserver::ServerConfig::FromCommandLine(argc, argv);
        if (cfg.HashOnly) {
            std::string password;
            std::getline(std::cin, password);
            if (!password.empty() && password.back() == '\r')
                password.pop_back();
            std::cout << support::HashPassword(QString::fromStdString(password)).toStdString() << "\n";
            return 0;
        }
        if (cfg.ListOnly) {
            ListRelease(cfg);
            return 0;
        }
        appserver::OpenLog(cfg.LogFile);
        appserver::TAppServer app(cfg);
        appserver::TWireServer server(app);
        int port = server.Bind();
        // The CORBA endpoint, when enabled, is up before the ports are told.
        std::unique_ptr<appserver::TCorbaServer> corba;
        if (cfg.CorbaEnabled) {
            corba = std::make_unique<appserver::TCorbaServer>(app);
            const int corbaPort = corba->Bind();
            std::printf("CORBA_PORT=%d\n", corbaPort);
            appserver::Log("CORBA on " + cfg.Listen + ":" + std::to_string(corbaPort)
                           + (cfg.CorbaCertificate.empty() ? "" : " (TLS)"));
        }
        std::printf("PORT=%d\n", port);
        std::fflush(stdout);
        appserver::Log("listening on " + cfg.Listen + ":" + std::to_string(port)
                       + (cfg.Certificate.empty() ? "" : " (TLS)") + ", release "
                       + (cfg.ReleaseFolder.empty() ? std::string("none") : cfg.ReleaseFolder));

        // A client that goes away mid-reply is that request's failure only.
        platform::FailWritesToClosedPipes();
        platform::CallWhenAskedToStop([&] {
            appserver::Log("stopping");
            if (corba)
                corba->Stop();
            server.Stop();
        });
        server.Run();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 2;
    }
}
