// TServerRelay: a real HTTP server on 127.0.0.1 that stands between the
// updater and the reference application server and passes every request
// on, after showing each request's task text (the form field "task", or the
// binary body, decompressed when marked) to the test's callback. The
// callback may act on the world first (swap a folder, make one) or answer
// the request itself by filling the response and returning true.
//
// The callback runs on the relay's server threads, one request at a time
// per connection; it must be safe for that. Lives from construction to
// destruction; used by the test thread.
#pragma once

#include "testkit/LoopbackHttpServer.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace testkit {

class TServerRelay {
public:
    using TOnTask = std::function<bool(const QByteArray& task, httplib::Response& response)>;

    TServerRelay(int serverPort, TOnTask onTask);
    QString Url() const { return FRelay.Url(); }

private:
    const int FServerPort;
    const TOnTask FOnTask;
    LoopbackHttpServer FRelay;
};

} // namespace testkit
