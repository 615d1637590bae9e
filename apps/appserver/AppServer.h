// AppServer: the wire protocol of the application server, independent of the
// HTTP library — one request (method, session id, form fields or binary
// body) in, one reply body out.
//
// Methods: job_process, job_start, job_get_status, job_fetch, job_cancel,
// get_metadata. A task either answers at once, or (configured as background,
// or with a large file list) runs as a job: job_process then waits up to the
// task's timeout and answers "job started:" and the job number when the job
// is still running. Replies are packed as "gzipv2" when the task asked for
// compress_result "1" and the reply is large. Requests are worked on in
// turns of the request gate (RequestGate.h). Thread-safe: called from the
// HTTP server's pool threads and the CORBA side.
#pragma once

#include "JobManager.h"
#include "Publication.h"
#include "RequestGate.h"
#include "ServerConfig.h"
#include "SessionStore.h"

#include <memory>
#include <string>

namespace appserver {

struct TWireRequest {
    std::string Method;
    std::string SessionId; // decimal text as received
    std::string Task; // form field "task" or the (unpacked) binary body
    std::string JobId;
    std::string ProviderName;
    std::string Peer; // for the log
};

struct TWireReply {
    std::string Body;
    bool Packed = false;
};

class TAppServer {
public:
    explicit TAppServer(ServerConfig config);
    ~TAppServer();

    const ServerConfig& Config() const { return FConfig; }
    TRequestGate& Gate() { return FGate; }
    // Waits for the request's turn at the gate, then answers it.
    TWireReply Handle(const TWireRequest& request);
    // Answers a request whose turn the caller already holds (the HTTP side
    // enters with the size of the body before decoding it).
    TWireReply Handle(const TWireRequest& request, TRequestGate::TPass turn);
    // The CORBA side's session numbers (low 32 bits of an id): the live
    // session's id, or 0.
    int64_t SessionIdByNumber(uint32_t number) { return FSessions.FindByNumber(number); }
    size_t SessionCount() { return FSessions.Count(); }

private:
    // The methods, one per wire method name (the table in Handle).
    // A method gives its turn back before it waits for a job.
    using TMethod = TWireReply (TAppServer::*)(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply JobProcess(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply JobStart(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply JobStatus(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply JobFetch(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply JobCancel(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply GetMetadata(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn);
    TWireReply RunTask(const TWireRequest& r, int64_t sessionId, bool startOnly, TRequestGate::TPass& turn);
    TWireReply Reply(std::string body, bool compress) const;
    void PrepareReleaseCrcs();

    ServerConfig FConfig;
    std::shared_ptr<TPublication> FPublication;
    TSessionStore FSessions;
    TJobManager FJobs;
    TRequestGate FGate;
};

} // namespace appserver
