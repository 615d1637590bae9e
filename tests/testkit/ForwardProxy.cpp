#include "testkit/ForwardProxy.h"

#include <QByteArray>
#include <QUrl>

#include <set>
#include <string>

namespace testkit {

namespace {

std::string BasicCredentials(const QString& user, const QString& password)
{
    if (user.isEmpty())
        return {};
    return "Basic " + (user + u':' + password).toUtf8().toBase64().toStdString();
}

// Headers that belong to one hop (or that the server library adds for its
// handlers) and are not passed on.
bool PassedOn(const std::string& name)
{
    static const std::set<std::string> hop{
        "connection",          "content-length",   "host",        "keep-alive",  "local_addr", "local_port",
        "proxy-authorization", "proxy-connection", "remote_addr", "remote_port", "te",         "trailer",
        "transfer-encoding",   "upgrade"};
    return hop.count(QByteArray::fromStdString(name).toLower().toStdString()) == 0;
}

} // namespace

ForwardProxy::ForwardProxy(const QString& user, const QString& password)
    : FCredentials(BasicCredentials(user, password))
{
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    FServer.Server().Get(".*", serve);
    FServer.Server().Post(".*", serve);
    // An idle client connection is closed soon: a client that keeps its
    // connections in a pool past their exchange (wine's WinHTTP) must not
    // hold the proxy's threads when it stops.
    FServer.Server().set_keep_alive_timeout(1);
    FServer.Start();
}

void ForwardProxy::Serve(const httplib::Request& req, httplib::Response& res)
{
    if (!FCredentials.empty() && req.get_header_value("Proxy-Authorization") != FCredentials) {
        ++FRefused;
        res.status = 407;
        res.set_header("Proxy-Authenticate", "Basic realm=\"testkit\"");
        res.set_content("proxy authentication required", "text/plain");
        return;
    }
    // Wine's WinHTTP names the server by the Host header alone.
    const QUrl target(QString::fromStdString(
        req.target.rfind('/', 0) == 0 ? "http://" + req.get_header_value("Host") + req.target : req.target));
    if (target.scheme() != QLatin1String("http") || target.host().isEmpty()) {
        res.status = 400;
        return;
    }
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers) {
        if (PassedOn(name) && QByteArray::fromStdString(name).toLower() != "content-type")
            headers.emplace(name, value);
    }
    headers.emplace("Via", "1.1 testkit-proxy");
    const std::string path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    httplib::Client client(target.host().toStdString(), target.port(80));
    const httplib::Result result = req.method == "POST"
        ? client.Post(path.empty() ? "/" : path, headers, req.body, req.get_header_value("Content-Type"))
        : client.Get(path.empty() ? "/" : path, headers);
    if (!result) {
        res.status = 502;
        return;
    }
    ++FForwarded;
    res.status = result->status;
    for (const auto& [name, value] : result->headers) {
        if (PassedOn(name) && QByteArray::fromStdString(name).toLower() != "content-type")
            res.headers.emplace(name, value);
    }
    res.set_content(result->body, result->get_header_value("Content-Type"));
}

} // namespace testkit
