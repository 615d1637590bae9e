// AppServer: the wire protocol of the application server, independent of the
// HTTP library — one request (method, session id, form fields or binary
// body) in, one reply body out.
//
// Methods: job_process, job_start, job_get_status, job_fetch, job_cancel,
// get_metadata. A task either answers at once, or (configured as background,
// or with a large file list) runs as a job: job_process then waits up to the
// task's timeout and answers "job started:" and the job number when the job
// is still running. Replies are packed as "gzipv2" when the task asked for
// compress_result "1" and the reply is large. Large requests pass the request
// gate (RequestGate.h) first. Thread-safe: called from the HTTP server's pool
// threads.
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
    // The bound on large requests worked on at once; the transports enter it
    // before they read and answer a large request.
    TRequestGate& Gate() { return FGate; }
    TWireReply Handle(const TWireRequest& request);
    // The CORBA side's session numbers (low 32 bits of an id): the live
    // session's id, or 0.
    int64_t SessionIdByNumber(uint32_t number) { return FSessions.FindByNumber(number); }
    size_t SessionCount() { return FSessions.Count(); }

private:
    // The methods, one per wire method name (the table in Handle).
    using TMethod = TWireReply (TAppServer::*)(const TWireRequest& r, int64_t sessionId);
    TWireReply JobProcess(const TWireRequest& r, int64_t sessionId);
    TWireReply JobStart(const TWireRequest& r, int64_t sessionId);
    TWireReply JobStatus(const TWireRequest& r, int64_t sessionId);
    TWireReply JobFetch(const TWireRequest& r, int64_t sessionId);
    TWireReply JobCancel(const TWireRequest& r, int64_t sessionId);
    TWireReply GetMetadata(const TWireRequest& r, int64_t sessionId);
    TWireReply RunTask(const TWireRequest& r, int64_t sessionId, bool startOnly);
    TWireReply Reply(std::string body, bool compress) const;
    void PrepareInventories();

    ServerConfig FConfig;
    std::shared_ptr<TPublication> FPublication;
    TSessionStore FSessions;
    TJobManager FJobs;
    TRequestGate FGate;
};

} // namespace appserver
