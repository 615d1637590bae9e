// CorbaServer: the CORBA side of the reference server — the three services
// of NServer.idl over omniORB, answered by the same TAppServer (task runner,
// job manager, sessions) as the HTTP side.
//
// The services are reached by corbaloc addresses with the object keys
// "SessionProvider", "DataSetProvider" and "TransactEngine" at the
// configured address and CORBA port ([corba] port; 0 picks a free one).
// With [corba] certificate and private_key set, the endpoint speaks TLS only
// (omniORB's SSL transport; ca_file names the CA that client certificates
// must chain to, and a client without one is refused).
//
// A call carries the session number, the low 32 bits of the session id;
// the session store keeps those bits unique among live sessions. Task
// bodies marked "gzipv2" are unpacked with the HTTP side's bound; replies
// go back byte for byte as the HTTP side would send them.
// Calls run on omniORB's threads; TAppServer is thread-safe.
//
// A server built without CORBA (UPDATER_WITH_CORBA=OFF) has this class too,
// but its Bind raises std::runtime_error saying so (CorbaServerNotBuilt.cpp).
#pragma once

#include "AppServer.h"

#include <memory>

namespace appserver {

class TCorbaServer {
public:
    explicit TCorbaServer(TAppServer& app);
    ~TCorbaServer();

    // Starts the ORB on the configured address and port and returns the
    // port; throws std::runtime_error when it cannot listen (or when the
    // server was built without CORBA).
    int Bind();
    // Stops serving and waits for the calls in progress.
    void Stop();

private:
    struct TState;
    TAppServer& FApp;
    std::unique_ptr<TState> FState;
};

} // namespace appserver
