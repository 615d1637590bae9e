// A small real HTTP forward proxy on 127.0.0.1, for the tests of every
// system (LoopbackProxy.h runs tinyproxy, a Linux program that a Windows
// test program cannot start). It takes plain-http requests in absolute form
// ("POST http://127.0.0.1:8080/path HTTP/1.1"), or in origin form with the
// server named by the Host header (as wine's WinHTTP sends them to a proxy),
// passes each one on to its
// server over a connection of its own with the method, the body and the
// end-to-end headers, adding "Via: 1.1 testkit-proxy", and answers with the
// server's status, headers and body. With a user name it wants basic
// authentication: a request without that user's and password's
// Proxy-Authorization gets 407 and "Proxy-Authenticate: Basic". No CONNECT
// (no https through it). An idle client connection is closed after a second.
//
// Serves on its own threads from construction until the object goes; the
// counters may be read from any thread.
#pragma once

#include "testkit/LoopbackHttpServer.h"

#include <QString>

#include <atomic>

namespace testkit {

class ForwardProxy {
public:
    explicit ForwardProxy(const QString& user = {}, const QString& password = {});

    int Port() const { return FServer.Port(); }
    // Requests passed on, and requests answered with 407.
    int Forwarded() const { return FForwarded.load(); }
    int Refused() const { return FRefused.load(); }

private:
    void Serve(const httplib::Request& req, httplib::Response& res);

    const std::string FCredentials; // "Basic <base64 of user:password>", empty when none is asked for
    std::atomic<int> FForwarded{0};
    std::atomic<int> FRefused{0};
    LoopbackHttpServer FServer;
};

} // namespace testkit
