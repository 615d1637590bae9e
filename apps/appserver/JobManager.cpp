/*
 * Runs tasks as numbered background jobs on a fixed pool of worker threads. Start, under the
 * manager mutex, sweeps out finished jobs kept too long, checks MaxJobs, numbers the job, records
 * it in FJobs and queues it with its work. A worker runs the work outside the lock and hands the
 * result to Finish, which wakes WaitDone. The work reports through Begin and Step, where
 * cancellation, the step delay and hold mode take effect. When both locks are held, the manager
 * mutex is taken before the job's mutex.
 */
#include "JobManager.h"

#include "AppLog.h"
#include "TaskError.h"

namespace appserver {

void TJob::Begin(int globalAmount, const std::string& globalName)
{
    std::lock_guard lock(FMutex);
    FStatus.GlobalWorkAmount = globalAmount;
    FStatus.GlobalCompletionStatus = 0;
    FStatus.GlobalTaskName = globalName;
}

void TJob::Step(const std::string& localName)
{
    // Cancellation is checked before the step is counted, so a job cancelled between steps stops
    // without advancing.
    if (FCancel)
        throw TTaskError(codes::Cancelled, "Задание отменено.");
    {
        std::lock_guard lock(FMutex);
        ++FStatus.GlobalCompletionStatus;
        FStatus.LocalTaskName = localName;
        FStatus.LocalWorkAmount = 1;
        FStatus.LocalCompletionStatus = 1;
    }
    // A held job parks at its first step until Release and then ends as cancelled. RequestCancel
    // alone does not wake it, because this wait looks only at FReleased.
    if (FHold) {
        std::unique_lock lock(FMutex);
        FDoneCv.wait(lock, [&] { return FReleased; });
        throw TTaskError(codes::Cancelled, "Задание отменено.");
    }
    if (FStepDelayMs > 0) {
        std::unique_lock lock(FMutex);
        // The delay wait ends early once RequestCancel or Release sets FCancel and notifies.
        FDoneCv.wait_for(lock, std::chrono::milliseconds(FStepDelayMs), [&] { return FCancel.load(); });
    }
    if (FCancel)
        throw TTaskError(codes::Cancelled, "Задание отменено.");
}

TJobStatus TJob::Status()
{
    std::lock_guard lock(FMutex);
    TJobStatus s = FStatus;
    // A running job at 5 of 5 shows 5 of 6, so it never looks complete before Finish. A finished
    // job that never called Begin shows 1 of 1.
    if (FDone) {
        s.GlobalWorkAmount = std::max(s.GlobalWorkAmount, 1);
        s.GlobalCompletionStatus = s.GlobalWorkAmount;
    } else if (s.GlobalCompletionStatus >= s.GlobalWorkAmount) {
        s.GlobalWorkAmount = s.GlobalCompletionStatus + 1;
    }
    return s;
}

bool TJob::Done()
{
    std::lock_guard lock(FMutex);
    return FDone;
}

bool TJob::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FMutex);
    return FDoneCv.wait_for(lock, timeout, [&] { return FDone; });
}

bool TJob::RequestCancel()
{
    std::lock_guard lock(FMutex);
    if (FDone)
        return false;
    FCancel = true;
    FDoneCv.notify_all();
    return true;
}

void TJob::Release()
{
    std::lock_guard lock(FMutex);
    FReleased = true;
    FCancel = true;
    FDoneCv.notify_all();
}

std::string TJob::Result()
{
    std::lock_guard lock(FMutex);
    return FResult;
}

void TJob::Finish(std::string result)
{
    std::lock_guard lock(FMutex);
    FResult = std::move(result);
    FDone = true;
    FFinishedAt = std::chrono::steady_clock::now();
    FDoneCv.notify_all();
}

TJobManager::TJobManager(const ServerConfig& config) : FConfig(config)
{
    for (int i = 0; i < config.JobWorkers; ++i)
        FWorkers.emplace_back([this] { WorkerLoop(); });
}

TJobManager::~TJobManager()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        for (auto& [id, job] : FJobs)
            job->Release();
    }
    FQueueCv.notify_all();
    for (auto& t : FWorkers)
        t.join();
}

std::shared_ptr<TJob> TJobManager::Start(int64_t owner, bool compress, TWork work)
{
    std::lock_guard lock(FMutex);
    Sweep();
    if (static_cast<int>(FJobs.size()) >= FConfig.MaxJobs)
        throw TTaskError(codes::Internal, "Сервер приложений перегружен: слишком много заданий.");
    int id = FNextId;
    // Job numbers run from 1 to INT32_MAX and then wrap back to 1.
    FNextId = FNextId == INT32_MAX ? 1 : FNextId + 1;
    auto job = std::make_shared<TJob>(id, owner, compress, FConfig.StepDelayMs, FConfig.HoldJobs);
    FJobs[id] = job;
    FQueue.emplace_back(job, std::move(work));
    FQueueCv.notify_one();
    return job;
}

std::shared_ptr<TJob> TJobManager::Find(int id, int64_t owner)
{
    std::lock_guard lock(FMutex);
    Sweep();
    auto it = FJobs.find(id);
    if (it == FJobs.end() || it->second->Owner != owner)
        return nullptr;
    return it->second;
}

void TJobManager::Remove(int id)
{
    std::lock_guard lock(FMutex);
    FJobs.erase(id);
}

void TJobManager::Sweep()
{
    auto now = std::chrono::steady_clock::now();
    for (auto it = FJobs.begin(); it != FJobs.end();) {
        auto& job = *it->second;
        std::lock_guard jl(job.FMutex);
        // A finished job is dropped once more than KeepFinishedSeconds have passed since Finish; a
        // job that has not finished stays.
        bool expired = job.FDone && now - job.FFinishedAt > std::chrono::seconds(FConfig.KeepFinishedSeconds);
        it = expired ? FJobs.erase(it) : std::next(it);
    }
}

void TJobManager::WorkerLoop()
{
    for (;;) {
        std::pair<std::shared_ptr<TJob>, TWork> item;
        {
            std::unique_lock lock(FMutex);
            FQueueCv.wait(lock, [&] { return FStop || !FQueue.empty(); });
            // FStop is checked before the queue, so once the destructor sets it, workers exit even
            // if work is still queued.
            if (FStop)
                return;
            item = std::move(FQueue.front());
            FQueue.pop_front();
        }
        std::string result;
        try {
            result = item.second(*item.first);
        } catch (const std::exception& e) {
            Log(std::string("job ") + std::to_string(item.first->Id) + " failed: " + e.what());
            result = ErrorText(TTaskError(codes::Internal, "Внутренняя ошибка сервера приложений."));
        }
        item.first->Finish(std::move(result));
    }
}

} // namespace appserver
