// WireServer: the HTTP side — one URL, POST only, over cpp-httplib with its
// thread pool (plain or TLS, optionally requiring client certificates).
// Form requests carry "method", "sessionid" and the method's fields; binary
// requests carry "method" and "sessionid" as headers and the task document as
// the body, plain or "gzipv2". Every well-formed POST is answered with status
// 200 and a reply text; other URLs get 404, other verbs 405.
#pragma once

#include "AppServer.h"

#include <memory>

namespace httplib {
class Server;
}

namespace appserver {

class TWireServer {
public:
    explicit TWireServer(TAppServer& app);
    ~TWireServer();

    // Binds to the configured address and port (0: any free port) and returns
    // the port; throws std::runtime_error when binding fails.
    int Bind();
    // Serves until Stop (blocks the calling thread).
    void Run();
    void Stop();

private:
    TAppServer& FApp;
    std::unique_ptr<httplib::Server> FServer;
    int FListener = -1; // the listening socket, once bound
};

} // namespace appserver
