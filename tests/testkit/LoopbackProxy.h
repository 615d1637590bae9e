// A real forward proxy (tinyproxy) on a free port of 127.0.0.1, started with
// a temporary configuration and stopped when the object is destroyed. It is
// running once its log says it accepts connections; when the port picked
// was taken meanwhile, it is started again on another (a few tries). With a
// user name it requires basic authentication with that user and password.
// Forwarded requests carry a "Via" header naming the proxy, so a test server
// can tell proxied requests from direct ones.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testkit {

class LoopbackProxy {
public:
    explicit LoopbackProxy(const QString& user = {}, const QString& password = {});
    ~LoopbackProxy();

    // False when the proxy could not be started (the failure is recorded in
    // the running test).
    bool Running() const { return FRunning; }
    int Port() const { return FPort; }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
    bool FRunning = false;
};

// A port of 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

} // namespace testkit
