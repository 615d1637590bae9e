/*
 * Each POST on any path is turned into its task text and offered to the test's callback. Unless
 * the callback answers, it is replayed on the server at FServerPort, and that reply's status, body
 * and type go back.
 */
#include "testkit/ServerRelay.h"

#include "support/Compression.h"

namespace testkit {

TServerRelay::TServerRelay(int serverPort, TOnTask onTask) : FServerPort(serverPort), FOnTask(std::move(onTask))
{
    FRelay.Server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        QByteArray task = req.has_param("task") ? QByteArray::fromStdString(req.get_param_value("task"))
                                                : QByteArray::fromStdString(req.body);
        // Only the binary body is decompressed; the form field is passed on as it stands.
        if (!req.has_param("task"))
            support::DecompressIfMarked(task);
        if (FOnTask && FOnTask(task, res))
            return;
        httplib::Client server("127.0.0.1", FServerPort);
        httplib::Headers headers;
        // These four are left to the client library, which sets them for the new connection and
        // body.
        for (const auto& [name, value] : req.headers)
            if (name != "Host" && name != "Content-Length" && name != "Content-Type" && name != "Accept-Encoding")
                headers.emplace(name, value);
        const auto reply = server.Post(req.path, headers, req.body, req.get_header_value("Content-Type"));
        if (!reply) {
            // An unreachable server shows up as a bad gateway.
            res.status = 502;
            return;
        }
        res.status = reply->status;
        res.set_content(reply->body, reply->get_header_value("Content-Type"));
    });
    FRelay.Start();
}

} // namespace testkit
