/*
 * Turns one wire request into one reply: Handle dispatches the method name through a fixed table,
 * maps thrown errors to error texts and logs the outcome. Task methods parse the task document,
 * check trust code and session, then either run it at once or hand it to the job manager. Before
 * any wait on a job they give the gate turn back. Job methods look a job up by number and session.
 */
#include "AppServer.h"

#include "AppLog.h"
#include "Decimal.h"
#include "TaskError.h"
#include "TaskRunner.h"
#include "TrustCode.h"
#include "WireCodec.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

namespace appserver {

namespace {

// Accepts only decimal text from 1 to INT32_MAX; anything else is ZUV error 101.
int ParseJobId(const std::string& text)
{
    int64_t v = 0;
    if (!ParseDecimal(text.c_str(), 1, INT32_MAX, v))
        throw TZuvError(101, "Неверный номер задания.");
    return static_cast<int>(v);
}

// Under a TASK root, tests each element child except ignore_exception and stops at the first
// match; any other root is tested itself.
bool AnyChild(const pugi::xml_node& root, const std::function<bool(const pugi::xml_node&)>& test)
{
    if (std::strcmp(root.name(), "TASK") != 0)
        return test(root);
    for (auto c : root.children())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), "ignore_exception") != 0 && test(c))
            return true;
    return false;
}

// E.g. CLIENTUPDATE with action compare_files gives "CLIENTUPDATE.compare_files"; the log text is
// cut to 80 bytes.
std::string Describe(const pugi::xml_node& root)
{
    std::string d = root.name();
    if (*root.attribute("action").value())
        d += std::string(".") + root.attribute("action").value();
    return d.substr(0, 80);
}

// A positive configured count is used as is; otherwise twice the hardware threads, at least 4: 8
// threads give 16, and an unknown count (0) gives 4.
size_t Slots(int workers)
{
    if (workers > 0)
        return static_cast<size_t>(workers);
    return std::max<size_t>(4, 2 * static_cast<size_t>(std::thread::hardware_concurrency()));
}

} // namespace

// Members are built in declaration order, so FConfig is moved in before the others read it.
TAppServer::TAppServer(ServerConfig config)
    : FConfig(std::move(config)), FPublication(TPublication::Load(FConfig)), FSessions(FConfig), FJobs(FConfig),
      FGate(Slots(FConfig.Workers), FConfig.LargeRequestBudget, FConfig.LargeRequestBytes)
{
    PrepareReleaseCrcs();
}

void TAppServer::PrepareReleaseCrcs()
{
    // The CRC of every published file is worked out before the first client
    // comes: a crowd comparing right after the start then only lists the
    // release.
    if (!FPublication->Release || FConfig.ListCacheMs <= 0)
        return;
    // Runs only with a release and ListCacheMs above 0; a failure is only logged, so the server
    // still starts.
    try {
        std::vector<std::string> unknown;
        FPublication->Release->PrepareCrcs(FPublication->MasksOf(FPublication->ResourceOrder, unknown));
    } catch (const std::exception& e) {
        Log(std::string("release CRCs not prepared: ") + e.what());
    }
}

TAppServer::~TAppServer() = default;

// Packs only when asked and the body reaches CompressMinBytes: with a minimum of 1024, a 1000-byte
// body goes out plain.
TWireReply TAppServer::Reply(std::string body, bool compress) const
{
    TWireReply r;
    if (compress && body.size() >= FConfig.CompressMinBytes) {
        r.Body = PackMarked(body);
        r.Packed = true;
    } else {
        r.Body = std::move(body);
    }
    return r;
}

// The gate is entered with the task text's size before the request is answered.
TWireReply TAppServer::Handle(const TWireRequest& request) { return Handle(request, FGate.Enter(request.Task.size())); }

TWireReply TAppServer::Handle(const TWireRequest& request, TRequestGate::TPass turn)
{
    auto started = std::chrono::steady_clock::now();
    std::string what = Utf8Prefix(request.Method, 40);
    TWireReply reply;
    try {
        static constexpr struct {
            std::string_view Name;
            TMethod Run;
        } methods[] = {
            {"job_process", &TAppServer::JobProcess},   {"job_start", &TAppServer::JobStart},
            {"job_get_status", &TAppServer::JobStatus}, {"job_fetch", &TAppServer::JobFetch},
            {"job_cancel", &TAppServer::JobCancel},     {"get_metadata", &TAppServer::GetMetadata},
        };
        // Empty means no session (0); non-empty text must be a decimal int64 or the request is
        // BadRequest.
        int64_t sid = 0;
        if (!request.SessionId.empty() && !ParseDecimal(request.SessionId.c_str(), INT64_MIN, INT64_MAX, sid))
            throw TTaskError(codes::BadRequest, "Неверный идентификатор сессии в запросе.");
        const auto method = std::find_if(std::begin(methods), std::end(methods),
                                         [&](const auto& m) { return m.Name == request.Method; });
        if (method == std::end(methods))
            throw TZuvError(100, "Неизвестный метод сервера приложений: " + Utf8Prefix(request.Method, 40));
        // The method may release the turn before waiting on a job.
        reply = (this->*method->Run)(request, sid, turn);
    } catch (const TTaskError& e) {
        // Task and ZUV errors keep their own texts; any other std::exception is logged and
        // answered with a generic internal error. Error replies are never packed.
        reply = Reply(ErrorText(e), false);
    } catch (const TZuvError& e) {
        reply = Reply(ZuvText(e), false);
    } catch (const std::exception& e) {
        Log(std::string("request failed: ") + e.what());
        reply = Reply(ErrorText(TTaskError(codes::Internal, "Внутренняя ошибка сервера приложений.")), false);
    }
    if (FConfig.LogRequests) {
        // ms holds microseconds; dividing by 1000.0 logs fractional milliseconds.
        auto ms =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
        // Packed is tested first because a packed body's leading bytes say nothing about its kind.
        std::string kind = reply.Packed                ? "packed"
            : reply.Body.rfind("error:", 0) == 0       ? "error"
            : reply.Body.rfind("ZUV-", 0) == 0         ? "zuv"
            : reply.Body.rfind("job started:", 0) == 0 ? "job"
                                                       : "ok";
        Log(request.Peer + " " + what + " -> " + kind + " " + std::to_string(reply.Body.size()) + " bytes "
            + std::to_string(ms / 1000.0) + " ms");
    }
    return reply;
}

TWireReply TAppServer::JobProcess(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn)
{
    return RunTask(r, sessionId, false, turn);
}

TWireReply TAppServer::JobStart(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn)
{
    return RunTask(r, sessionId, true, turn);
}

TWireReply TAppServer::RunTask(const TWireRequest& r, int64_t sessionId, bool startOnly, TRequestGate::TPass& turn)
{
    // Shared so that a background job's closure keeps the document alive after this request
    // returns.
    auto doc = std::make_shared<pugi::xml_document>();
    auto parsed = doc->load_buffer(r.Task.data(), r.Task.size(), pugi::parse_default, pugi::encoding_utf8);
    pugi::xml_node root = doc->document_element();
    // A parse that yields no element fails too, with detail "empty document".
    if (!parsed || !root)
        throw TTaskError(codes::BadRequest, "Документ задачи не разобран.", {},
                         parsed ? std::string("empty document") : std::string(parsed.description()));
    // Checked when required or whenever the task carries a code, so a wrong code is refused even
    // where none is required.
    if (FConfig.RequireTrustCode || root.attribute("TRUST_CODE"))
        if (!TrustCodeMatches(root)) {
            Log(r.Peer + " refused " + Describe(root) + ": wrong TRUST_CODE");
            throw TTaskError(codes::TrustCode, "Задача отклонена: неверный код доверия.", {}, "TRUST_CODE");
        }
    bool compress = std::strcmp(root.attribute("compress_result").value(), "1") == 0;
    std::optional<TSession> session = FSessions.Touch(sessionId);
    // A missing session is an error only if some task in the document needs one.
    if (!session && AnyChild(root, [](const pugi::xml_node& t) { return NeedsSession(t.name()); }))
        throw NoSessionError();

    // Background when started as a job, configured so, or for a compare_files list longer than
    // LargeCompareFiles: with a limit of 500, counting stops at the 501st FILE.
    bool background = startOnly || AnyChild(root, [&](const pugi::xml_node& t) {
                          if (FConfig.IsBackground(t.name(), t.attribute("action").value()))
                              return true;
                          if (std::strcmp(t.name(), "CLIENTUPDATE") != 0
                              || std::strcmp(t.attribute("action").value(), "compare_files") != 0)
                              return false;
                          size_t n = 0;
                          for (auto f : t.child("FILE").children("FILE")) {
                              (void)f;
                              if (++n > FConfig.LargeCompareFiles)
                                  return true;
                          }
                          return false;
                      });

    if (!background) {
        TNoProgress progress;
        TTaskContext ctx{FConfig, FSessions, *FPublication, sessionId, session, &progress, {}};
        std::string text = RunTaskDocument(root, ctx);
        // Packed only if the client asked and the task set PackReply.
        return Reply(std::move(text), compress && ctx.PackReply);
    }

    auto publication = FPublication;
    // The closure holds its own publication pointer, document and session, and captures this, so
    // the server must outlive its jobs.
    auto job = FJobs.Start(sessionId, compress, [this, doc, publication, sessionId, session](TJob& j) {
        TTaskContext ctx{FConfig, FSessions, *publication, sessionId, session, &j, {}};
        std::string text = RunTaskDocument(doc->document_element(), ctx);
        j.PackReply = ctx.PackReply;
        return text;
    });
    if (startOnly)
        return Reply("<JOB job_id=\"" + std::to_string(job->Id) + "\"/>", false);
    turn.Release(); // the job's worker does the work meanwhile
    // The task's own wait, capped: a longer one waits the cap, not nothing.
    int64_t waitMs = 0;
    // A missing or non-numeric timeout waits 0 ms; a larger one such as 60000 is capped to 30000.
    if (ParseDecimal(root.attribute("timeout").value(), 0, INT64_MAX, waitMs))
        waitMs = std::min<int64_t>(waitMs, 30000);
    // A finished job is removed; a running one stays for job_get_status and job_fetch.
    if (job->WaitDone(std::chrono::milliseconds(waitMs))) {
        FJobs.Remove(job->Id);
        return Reply(job->Result(), compress && job->PackReply);
    }
    return Reply("job started:" + std::to_string(job->Id), false);
}

TWireReply TAppServer::JobStatus(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn)
{
    int id = ParseJobId(r.JobId);
    // Session id 0 skips the session check; a non-zero one must be live.
    if (sessionId && !FSessions.Touch(sessionId))
        throw NoSessionError();
    auto job = FJobs.Find(id, sessionId);
    if (!job)
        throw TZuvError(102, "Задание " + std::to_string(id) + " не найдено.");
    TJobStatus s = job->Status();
    pugi::xml_document doc;
    auto root = doc.append_child("JOB");
    root.append_attribute("job_id") = id;
    auto st = root.append_child("status");
    st.append_attribute("global_work_amount") = s.GlobalWorkAmount;
    st.append_attribute("global_completion_status") = s.GlobalCompletionStatus;
    st.append_attribute("global_task_name") = s.GlobalTaskName.c_str();
    st.append_attribute("local_work_amount") = s.LocalWorkAmount;
    st.append_attribute("local_completion_status") = s.LocalCompletionStatus;
    st.append_attribute("local_task_name") = s.LocalTaskName.c_str();
    return Reply(NodeText(root), false);
}

TWireReply TAppServer::JobFetch(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn)
{
    int id = ParseJobId(r.JobId);
    if (sessionId && !FSessions.Touch(sessionId))
        throw NoSessionError();
    auto job = FJobs.Find(id, sessionId);
    if (!job)
        throw TZuvError(102, "Задание " + std::to_string(id) + " не найдено.");
    // The turn goes back before the wait of up to 2 seconds; a job still running then is ZUV error
    // 103 and stays for another fetch.
    turn.Release();
    if (!job->WaitDone(std::chrono::seconds(2)))
        throw TZuvError(103, "Задание " + std::to_string(id) + " ещё выполняется.");
    // Removed once fetched, so fetching the same number again gives ZUV error 102.
    FJobs.Remove(id);
    return Reply(job->Result(), job->Compress && job->PackReply);
}

TWireReply TAppServer::JobCancel(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn)
{
    int id = ParseJobId(r.JobId);
    auto job = FJobs.Find(id, sessionId);
    // No session check here; a missing job or a refused cancel is answered with ok="0", not an
    // error.
    bool ok = job && job->RequestCancel();
    if (ok)
        Log("job " + std::to_string(id) + " cancel requested");
    return Reply(std::string("<JOB ok=\"") + (ok ? "1" : "0") + "\"/>", false);
}

TWireReply TAppServer::GetMetadata(const TWireRequest& r, int64_t sessionId, TRequestGate::TPass& turn)
{
    const std::string& provider = r.ProviderName;
    if (!FSessions.Touch(sessionId))
        throw NoSessionError();
    auto it = FConfig.Metadata.find(UpperName(provider));
    if (it == FConfig.Metadata.end())
        throw TTaskError(codes::UnknownTask, "Набор данных не найден: " + Utf8Prefix(provider, 100), {},
                         Utf8Prefix(provider, 100));
    pugi::xml_document doc;
    auto root = doc.append_child("METADATA");
    // The text holds up to three '|'-separated groups (fields, header, params) of ','-separated
    // name:type:len:scale; "ID:3:10" gives type=3 name=ID len=10 scale=0. A missing group still
    // leaves its empty element.
    std::istringstream groups(it->second);
    std::string group;
    for (const char* name : {"fields", "header", "params"}) {
        auto node = root.append_child(name);
        if (!std::getline(groups, group, '|'))
            continue;
        std::istringstream defs(group);
        std::string def;
        while (std::getline(defs, def, ',')) {
            std::istringstream parts(def);
            std::string n, t, l, s;
            std::getline(parts, n, ':');
            std::getline(parts, t, ':');
            std::getline(parts, l, ':');
            std::getline(parts, s, ':');
            // Definitions without a name are skipped; a missing type, len or scale defaults to
            // "0".
            if (n.empty())
                continue;
            auto f = node.append_child("field");
            f.append_attribute("type") = t.empty() ? "0" : t.c_str();
            f.append_attribute("name") = n.c_str();
            f.append_attribute("len") = l.empty() ? "0" : l.c_str();
            f.append_attribute("scale") = s.empty() ? "0" : s.c_str();
        }
    }
    return Reply(NodeText(root), false);
}

} // namespace appserver
