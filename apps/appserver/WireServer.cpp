#include "WireServer.h"

#include "AppLog.h"
#include "TaskError.h"
#include "WireCodec.h"

#include <httplib.h>

#include <stdexcept>

namespace appserver {

namespace {

std::string Field(const httplib::Request& req, const char* name)
{
    // Form fields first; the binary form sends "method" and "sessionid" as headers.
    if (req.has_param(name)) return req.get_param_value(name);
    if (req.has_header(name)) return req.get_header_value(name);
    return {};
}

bool IsForm(const httplib::Request& req)
{
    std::string type = req.get_header_value("Content-Type");
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

} // namespace

TWireServer::TWireServer(TAppServer& app) : FApp(app)
{
    const ServerConfig& cfg = app.Config();
    if (!cfg.Certificate.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cfg.Certificate.c_str(), cfg.PrivateKey.c_str(),
                                                        cfg.ClientCA.empty() ? nullptr : cfg.ClientCA.c_str());
        if (!tls->is_valid()) throw std::runtime_error("TLS set-up failed: check the certificate, key and CA files");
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

    FServer->Post(cfg.UrlPath, [this](const httplib::Request& req, httplib::Response& res) {
        TWireRequest w;
        w.Peer = req.remote_addr + ":" + std::to_string(req.remote_port);
        w.Method = Field(req, "method");
        w.SessionId = Field(req, "sessionid");
        w.JobId = Field(req, "job_id");
        w.ProviderName = Field(req, "provider_name");
        TWireReply reply;
        try {
            if (IsForm(req))
                w.Task = Field(req, "task");
            else
                w.Task = UnpackIfMarked(req.body, FApp.Config().MaxInflatedBytes);
            reply = FApp.Handle(w);
        } catch (const EBadBody& e) {
            Log(w.Peer + " refused body: " + e.what());
            reply.Body = ErrorText(TTaskError(codes::BadRequest, "Тело запроса повреждено или слишком велико.", {}, e.what()));
        }
        res.status = 200;
        res.set_content(reply.Body, reply.Packed ? "application/octet-stream" : "text/xml; charset=utf-8");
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
        if (port <= 0) throw std::runtime_error("cannot bind to " + cfg.Listen);
    } else if (!FServer->bind_to_port(cfg.Listen, port)) {
        throw std::runtime_error("cannot bind to " + cfg.Listen + ":" + std::to_string(port));
    }
    return port;
}

void TWireServer::Run()
{
    FServer->listen_after_bind();
}

void TWireServer::Stop()
{
    FServer->stop();
}

} // namespace appserver
