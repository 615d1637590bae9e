/*
 * Wraps a cpp-httplib server bound to a free loopback port. Start binds it, then runs the blocking
 * listen on a member thread, which the destructor stops and joins.
 */
#include "testkit/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace testkit {

namespace {

void Configure(httplib::Server& server)
{
    // Lets one keep-alive connection serve up to a million requests and stay idle for 30 seconds.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(30);
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() : FServer(std::make_unique<httplib::Server>()) { Configure(*FServer); }

LoopbackHttpServer::LoopbackHttpServer(const QString& certFile, const QString& keyFile, const QString& clientCaFile)
    : FTls(true)
{
    const std::string cert = certFile.toStdString();
    const std::string key = keyFile.toStdString();
    const std::string ca = clientCaFile.toStdString();
    // An empty CA path becomes nullptr, so no client certificate is asked for.
    auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str(), ca.empty() ? nullptr : ca.c_str());
    EXPECT_TRUE(server->is_valid()) << "TLS server set-up failed";
    FServer = std::move(server);
    Configure(*FServer);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    FServer->stop();
    if (FThread.joinable())
        FThread.join();
}

void LoopbackHttpServer::Start()
{
    FPort = FServer->bind_to_any_port("127.0.0.1");
    ASSERT_GT(FPort, 0) << "cannot bind a loopback port";
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // Waits at most about a second (500 polls of 2 ms) for the listening thread to report that it
    // runs.
    for (int i = 0; i < 500 && !FServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

QString LoopbackHttpServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(FTls ? "https" : "http").arg(FPort).arg(path);
}

} // namespace testkit
