#include "WireServer.h"

#include "AppLog.h"
#include "AsciiCase.h"
#include "TaskError.h"
#include "WireCodec.h"
#include "WireForm.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

namespace appserver {

namespace {

bool IsForm(const httplib::Request& req)
{
    return AsciiLower(req.get_header_value("Content-Type")).rfind("application/x-www-form-urlencoded", 0) == 0;
}

} // namespace

TWireServer::TWireServer(TAppServer& app) : FApp(app)
{
    const ServerConfig& cfg = app.Config();
    if (!cfg.Certificate.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cfg.Certificate.c_str(), cfg.PrivateKey.c_str(),
                                                        cfg.ClientCA.empty() ? nullptr : cfg.ClientCA.c_str());
        if (!tls->is_valid())
            throw std::runtime_error("TLS set-up failed: check the certificate, key and CA files");
        FServer = std::move(tls);
    } else {
        FServer = std::make_unique<httplib::Server>();
    }
    int threads = cfg.Threads;
    FServer->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    FServer->set_payload_max_length(cfg.MaxRequestBytes);
    FServer->set_keep_alive_timeout(cfg.KeepAliveSeconds);
    FServer->set_keep_alive_max_count(cfg.KeepAliveMaxCount);
    FServer->set_read_timeout(30, 0);
    FServer->set_write_timeout(30, 0);
    FServer->set_tcp_nodelay(true);
    // The library's own options for the listening socket, and a note of it:
    // the last socket it makes before binding is the one that listens.
    FServer->set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        FListener = sock;
    });

    // The body is read here rather than by the library, which would refuse
    // form bodies above a few kilobytes (a file list easily exceeds that).
    FServer->Post(
        cfg.UrlPath, [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            const size_t limit = FApp.Config().MaxRequestBytes;
            // Room for a declared length up to 1 MiB at once, so that a file
            // list is not copied as its buffer grows.
            const size_t declared = static_cast<size_t>(std::min<unsigned long long>(
                std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10), limit));
            std::string body;
            body.reserve(std::min<size_t>(declared, 1u << 20));
            bool tooLarge = false;
            auto receive = [&](const char* data, size_t length) {
                if (body.size() + length > limit) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, length);
                return true;
            };
            // A multipart body is no request form of this server: it is read
            // (the plain reader cannot) and refused below.
            const bool multipart = req.is_multipart_form_data();
            // false also when the library refuses a declared length above the
            // limit without handing over any of the body.
            bool complete = multipart ? reader([](const httplib::MultipartFormData&) { return true; }, receive)
                                      : reader(receive);
            TWireRequest w;
            w.Peer = req.remote_addr + ":" + std::to_string(req.remote_port);
            TWireReply reply;
            try {
                if (tooLarge)
                    throw EBadBody("request body too large");
                if (!complete)
                    throw EBadBody("request body incomplete or too large");
                if (multipart)
                    throw EBadBody("multipart body");
                // The request's turn, before the body is decoded: the bodies
                // of a crowd wait as they came, not yet copied.
                TRequestGate::TPass turn = FApp.Gate().Enter(body.size());
                if (IsForm(req)) {
                    auto fields = ParseForm(body);
                    w.Method = fields["method"];
                    w.SessionId = fields["sessionid"];
                    w.Task = std::move(fields["task"]);
                    w.JobId = fields["job_id"];
                    w.ProviderName = fields["provider_name"];
                } else {
                    w.Method = req.get_header_value("method");
                    w.SessionId = req.get_header_value("sessionid");
                    w.JobId = req.get_header_value("job_id");
                    w.ProviderName = req.get_header_value("provider_name");
                    w.Task = UnpackIfMarked(body, FApp.Config().MaxInflatedBytes);
                }
                body.clear();
                body.shrink_to_fit();
                reply = FApp.Handle(w, std::move(turn));
            } catch (const EBadBody& e) {
                Log(w.Peer + " refused body: " + e.what());
                reply.Body = ErrorText(
                    TTaskError(codes::BadRequest, "Тело запроса повреждено или слишком велико.", {}, e.what()));
            }
            res.status = 200;
            res.set_header("Content-Type", reply.Packed ? "application/octet-stream" : "text/xml; charset=utf-8");
            res.body = std::move(reply.Body);
        });
    auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        res.status = 405;
        res.set_header("Allow", "POST");
    };
    FServer->Get(cfg.UrlPath, notAllowed);
    FServer->Put(cfg.UrlPath, notAllowed);
    FServer->Delete(cfg.UrlPath, notAllowed);
    FServer->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error", "text/plain");
    });
}

TWireServer::~TWireServer() = default;

int TWireServer::Bind()
{
    const ServerConfig& cfg = FApp.Config();
    int port = cfg.Port;
    if (port == 0) {
        port = FServer->bind_to_any_port(cfg.Listen);
        if (port <= 0)
            throw std::runtime_error("cannot bind to " + cfg.Listen);
    } else if (!FServer->bind_to_port(cfg.Listen, port)) {
        throw std::runtime_error("cannot bind to " + cfg.Listen + ":" + std::to_string(port));
    }
    // The HTTP library listens with a backlog of five connections, so a crowd
    // of clients connecting at once would see dropped SYNs and one-second
    // retries. Listening again on the bound socket widens the queue.
    if (FListener >= 0)
        ::listen(FListener, SOMAXCONN);
    return port;
}

void TWireServer::Run() { FServer->listen_after_bind(); }

void TWireServer::Stop() { FServer->stop(); }

} // namespace appserver
