// JobManager: tasks run in the background as numbered jobs.
//
// A job belongs to the session that started it (only that session can poll,
// fetch or cancel it). Jobs run on a fixed pool of worker threads; a finished
// job keeps its result text until fetched or until it has waited
// KeepFinishedSeconds. Thread-safe.
#pragma once

#include "JobProgress.h"
#include "ServerConfig.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace appserver {

class TJob final : public TJobProgress {
public:
    // hold: the job stops at its first step until the server stops (a
    // job that never finishes, for the tests of clients that must let go of
    // one); cancel requests are taken and change nothing.
    TJob(int id, int64_t owner, bool compress, int stepDelayMs, bool hold = false)
        : Id(id), Owner(owner), Compress(compress), FStepDelayMs(stepDelayMs), FHold(hold)
    {}

    const int Id;
    const int64_t Owner;
    const bool Compress; // the task asked for a packed result
    // Cleared by the task when its reply would not shrink (file parts of
    // packed data); set before Finish, read after it.
    std::atomic<bool> PackReply{true};

    void Begin(int globalAmount, const std::string& globalName) override;
    void Step(const std::string& localName) override;

    // The status record as a client should see it: while running the done
    // count stays below the total, once finished (or cancelled) it reaches it.
    TJobStatus Status();
    bool Done();
    bool WaitDone(std::chrono::milliseconds timeout);
    // Asks the job to stop; false when it had already finished.
    bool RequestCancel();
    // The server stops: a held job ends (cancelled) too.
    void Release();
    std::string Result();
    void Finish(std::string result);

private:
    friend class TJobManager;
    std::mutex FMutex;
    std::condition_variable FDoneCv;
    TJobStatus FStatus;
    bool FDone = false;
    std::atomic<bool> FCancel{false};
    std::string FResult;
    std::chrono::steady_clock::time_point FFinishedAt;
    int FStepDelayMs;
    const bool FHold;
    bool FReleased = false;
};

class TJobManager {
public:
    using TWork = std::function<std::string(TJob&)>;

    explicit TJobManager(const ServerConfig& config);
    ~TJobManager();

    // Queues the work; throws TTaskError when too many jobs exist.
    std::shared_ptr<TJob> Start(int64_t owner, bool compress, TWork work);
    // The job with this number owned by this session, or null.
    std::shared_ptr<TJob> Find(int id, int64_t owner);
    void Remove(int id);

private:
    void WorkerLoop();
    void Sweep();

    const ServerConfig& FConfig;
    std::mutex FMutex;
    std::condition_variable FQueueCv;
    std::deque<std::pair<std::shared_ptr<TJob>, TWork>> FQueue;
    std::map<int, std::shared_ptr<TJob>> FJobs;
    int FNextId = 1;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

} // namespace appserver
