/*
 * Serves three CORBA objects over omniORB. Each remote call becomes a TWireRequest for the shared
 * TAppServer, and the reply body goes back as raw octets. Bind starts the ORB once: it picks the
 * port, installs the TLS context when configured, builds the endpoint and the message limit, then
 * activates one servant per object key in omniINSPOA. Every servant call goes through
 * TServantBase::Call, which maps the 32-bit session number back to a session id. Stop shuts the
 * ORB down and waits for calls in progress; the destructor calls it before TState frees the
 * servants the POA points at.
 */
#include "CorbaServer.h"

#include "AppLog.h"
#include "NServer.hh"
#include "OrbSslContext.h"
#include "TaskError.h"
#include "WireCodec.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>

namespace appserver {

namespace {

// Builds a sequence whose buffer holds the bytes unchanged; under the CORBA C++ mapping the
// returned pointer is owned by the caller, here the ORB that marshals the reply.
NServer::Octets* ToOctets(const std::string& bytes)
{
    auto* out = new NServer::Octets(CORBA::ULong(bytes.size()));
    // Reserving the maximum does not set the length, so it is set before the copy; an empty string
    // gives a zero-length sequence and skips the copy.
    out->length(CORBA::ULong(bytes.size()));
    if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(out->get_buffer()));
    return out;
}

std::string FromOctets(const NServer::Octets& bytes)
{
    // Bytes are taken as they are, embedded zeros included, because the length comes from the
    // sequence and not from a terminator.
    return std::string(reinterpret_cast<const char*>(bytes.get_buffer()), bytes.length());
}

// The integer after `marker` up to the next double quote, as in the HTTP
// transport's reply reading; nullopt when there is none.
std::optional<long long> MarkedNumber(const std::string& reply, const std::string& marker)
{
    const size_t at = reply.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t from = at + marker.size();
    const size_t to = reply.find('"', from);
    if (to == std::string::npos)
        return std::nullopt;
    try {
        size_t used = 0;
        // For a reply containing job_id="42", from points just after the marker and to at the
        // closing quote, so stoll reads "42" and returns 42. "42x" stops after two of three
        // characters and fails the used check, and an empty value makes stoll throw; both give
        // nullopt.
        const long long value = std::stoll(reply.substr(from, to - from), &used);
        if (used != to - from)
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A free TCP port of the address (IPv4), for an ORB that is given a port to
// listen on: the port the system picks for a socket bound there, which is
// closed again at once.
int FreePort(const std::string& address)
{
    QHostAddress host;
    // Only a literal IPv4 address is accepted; a host name or IPv6 text fails either setAddress or
    // the protocol test.
    if (!host.setAddress(QString::fromStdString(address)) || host.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::runtime_error("bad listen address " + address);
    QTcpSocket probe;
    if (!probe.bind(host, 0) || probe.localPort() == 0)
        throw std::runtime_error("cannot find a free port on " + address);
    return probe.localPort();
}

class TServantBase {
protected:
    explicit TServantBase(TAppServer& app) : FApp(app) {}

    // Fills in what every servant call shares: the method, the session id as decimal text and the
    // peer "corba". Each servant sets only its own fields (task, job id or provider name) before
    // calling.
    TWireReply Call(const std::string& method, CORBA::Long sessionNumber, TWireRequest request = {})
    {
        request.Method = method;
        const int64_t id = FApp.SessionIdByNumber(static_cast<uint32_t>(sessionNumber));
        request.SessionId = std::to_string(id);
        request.Peer = "corba";
        return FApp.Handle(request);
    }

    TAppServer& FApp;
};

class TSessionServant final : public POA_NServer::SessionService, private TServantBase {
public:
    explicit TSessionServant(TAppServer& app) : TServantBase(app) {}
    // The count is clamped to the largest CORBA::Long, so a size_t above 2^31-1 cannot wrap to a
    // negative value.
    CORBA::Long SessionCount() override { return CORBA::Long(std::min<size_t>(FApp.SessionCount(), 0x7FFFFFFF)); }
    CORBA::Boolean Ping(CORBA::Long sessionNumber) override
    {
        // A nonzero id from SessionIdByNumber counts as a live session.
        return FApp.SessionIdByNumber(static_cast<uint32_t>(sessionNumber)) != 0;
    }
};

class TDataSetServant final : public POA_NServer::DataSetService, private TServantBase {
public:
    explicit TDataSetServant(TAppServer& app) : TServantBase(app) {}
    NServer::Octets* GetMetadata(CORBA::Long sessionNumber, const NServer::Octets& providerName) override
    {
        TWireRequest r;
        r.ProviderName = FromOctets(providerName);
        return ToOctets(Call("get_metadata", sessionNumber, std::move(r)).Body);
    }
};

class TTaskServant final : public POA_NServer::TaskService, private TServantBase {
public:
    explicit TTaskServant(TAppServer& app) : TServantBase(app) {}

    NServer::Octets* ProcessJob(CORBA::Long sessionNumber, const NServer::Octets& task) override
    {
        TWireRequest r;
        try {
            // A marked body is unpacked under the same inflated-size bound as the HTTP side. A
            // damaged or too large body is answered with a BadRequest error text inside the reply
            // octets, not with a CORBA exception.
            r.Task = UnpackIfMarked(FromOctets(task), FApp.Config().MaxInflatedBytes);
        } catch (const EBadBody& e) {
            Log("corba refused body: " + std::string(e.what()));
            return ToOctets(
                ErrorText(TTaskError(codes::BadRequest, "Тело запроса повреждено или слишком велико.", {}, e.what())));
        }
        return ToOctets(Call("job_process", sessionNumber, std::move(r)).Body);
    }
    CORBA::Long StartJob(CORBA::Long sessionNumber, const NServer::Octets& task) override
    {
        TWireRequest r;
        r.Task = FromOctets(task);
        const std::string reply = Call("job_start", sessionNumber, std::move(r)).Body;
        const auto id = MarkedNumber(reply, "job_id=\"");
        // The job number is read from the reply's job_id attribute. When it is absent or outside
        // the CORBA::Long range, the whole reply goes back inside a Refused exception, so the
        // client still gets the error text.
        if (!id || *id < INT32_MIN || *id > INT32_MAX) {
            NServer::Refused refused;
            refused.reply.length(CORBA::ULong(reply.size()));
            std::copy(reply.begin(), reply.end(), reinterpret_cast<char*>(refused.reply.get_buffer()));
            throw refused;
        }
        return CORBA::Long(*id);
    }
    NServer::Octets* GetJobStatus(CORBA::Long sessionNumber, CORBA::Long jobId) override
    {
        TWireRequest r;
        r.JobId = std::to_string(jobId);
        return ToOctets(Call("job_get_status", sessionNumber, std::move(r)).Body);
    }
    CORBA::Boolean CancelJob(CORBA::Long sessionNumber, CORBA::Long jobId) override
    {
        TWireRequest r;
        r.JobId = std::to_string(jobId);
        // Cancel reports success only when the reply carries ok with a positive number; ok="0" or
        // a reply without ok gives false.
        const auto ok = MarkedNumber(Call("job_cancel", sessionNumber, std::move(r)).Body, "ok=\"");
        return ok && *ok > 0;
    }
    NServer::Octets* FetchJob(CORBA::Long sessionNumber, CORBA::Long jobId) override
    {
        TWireRequest r;
        r.JobId = std::to_string(jobId);
        return ToOctets(Call("job_fetch", sessionNumber, std::move(r)).Body);
    }
};

} // namespace

// Holds the ORB and the three servants. The POA keeps raw pointers to the servants, so they must
// live until Stop has destroyed the ORB.
struct TCorbaServer::TState {
    CORBA::ORB_var Orb;
    std::unique_ptr<TSessionServant> Session;
    std::unique_ptr<TDataSetServant> DataSet;
    std::unique_ptr<TTaskServant> Task;
};

TCorbaServer::TCorbaServer(TAppServer& app) : FApp(app), FState(std::make_unique<TState>()) {}

TCorbaServer::~TCorbaServer() { Stop(); }

int TCorbaServer::Bind()
{
    const ServerConfig& cfg = FApp.Config();
    // A CorbaPort of 0 takes a free port from FreePort; whichever port is used is the one Bind
    // returns.
    const int port = cfg.CorbaPort ? cfg.CorbaPort : FreePort(cfg.Listen);
    const bool tls = !cfg.CorbaCertificate.empty();
    // TLS is on whenever a certificate is configured, and the SSL context is installed before
    // ORB_init creates the endpoint.
    if (tls)
        servintf::InstallOrbSslContext(cfg.CorbaCAFile, cfg.CorbaCertificate, cfg.CorbaPrivateKey, {},
                                       !cfg.CorbaCAFile.empty());
    const std::string endPoint = (tls ? "giop:ssl:" : "giop:tcp:") + cfg.Listen + ":" + std::to_string(port);
    // Requests are bounded like the HTTP side's bodies, replies by the
    // batch reply cap; omniORB applies one limit to both.
    const std::string maxMessage = std::to_string(std::max(cfg.MaxRequestBytes, cfg.MaxBatchReplyBytes + (1u << 20)));
    // omniORB options are given as name/value pairs ending with a null pair; with argc 0, no
    // command-line options are read.
    const char* options[][2] = {
        {"endPoint", endPoint.c_str()}, {"giopMaxMsgSize", maxMessage.c_str()}, {nullptr, nullptr}};
    int argc = 0;
    char* argv[] = {nullptr};
    try {
        FState->Orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
        // omniINSPOA uses the given object ids as object keys, so clients reach the servants by
        // the fixed corbaloc keys.
        CORBA::Object_var poaObject = FState->Orb->resolve_initial_references("omniINSPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject);
        FState->Session = std::make_unique<TSessionServant>(FApp);
        FState->DataSet = std::make_unique<TDataSetServant>(FApp);
        FState->Task = std::make_unique<TTaskServant>(FApp);
        auto activate = [&](const char* key, PortableServer::Servant servant) {
            PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(key);
            poa->activate_object_with_id(id, servant);
        };
        activate("SessionProvider", FState->Session.get());
        activate("DataSetProvider", FState->DataSet.get());
        activate("TransactEngine", FState->Task.get());
        PortableServer::POAManager_var manager = poa->the_POAManager();
        // The POA dispatches no requests until its manager is activated, so activation comes after
        // all servants are registered.
        manager->activate();
    } catch (const CORBA::Exception& e) {
        // Any CORBA failure during start-up becomes a std::runtime_error naming the endpoint and
        // the exception.
        throw std::runtime_error(std::string("CORBA endpoint ") + endPoint + ": " + e._name());
    }
    return port;
}

void TCorbaServer::Stop()
{
    // A nil ORB means Bind never set one or Stop already ran, so a second Stop, such as the one
    // from the destructor, does nothing.
    if (CORBA::is_nil(FState->Orb))
        return;
    try {
        // shutdown(true) waits for calls in progress before destroy. CORBA exceptions here are
        // dropped, and the ORB is set to nil either way.
        FState->Orb->shutdown(true);
        FState->Orb->destroy();
    } catch (const CORBA::Exception&) {}
    FState->Orb = CORBA::ORB::_nil();
}

} // namespace appserver
