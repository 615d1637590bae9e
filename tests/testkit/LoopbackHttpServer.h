// A real HTTP or HTTPS server on 127.0.0.1 for tests, run on its own thread
// from Start until the object is destroyed.
//
// Register handlers on Server() before Start. The TLS form presents the given
// certificate and, when clientCaFile is not empty, requires a client
// certificate issued by that CA. Keep-alive connections serve any number of
// requests (the pooled client's reuse is part of what tests observe).
#pragma once

#include "testkit/Httplib.h"

#include <QString>

#include <memory>
#include <thread>

namespace testkit {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    LoopbackHttpServer(const QString& certFile, const QString& keyFile, const QString& clientCaFile = {});
    ~LoopbackHttpServer();

    httplib::Server& Server() { return *FServer; }
    // Binds to a free port of 127.0.0.1 and starts serving.
    void Start();
    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>" or "https://..." followed by path.
    QString Url(const QString& path = QStringLiteral("/")) const;

private:
    std::unique_ptr<httplib::Server> FServer;
    bool FTls = false;
    int FPort = 0;
    std::thread FThread;
};

} // namespace testkit
