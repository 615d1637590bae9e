#include "server/NServerJob.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "server/MessageDialogs.h"
#include "server/NServer.h"
#include "support/BootLog.h"
#include "support/Md5.h"
#include "support/Sleeper.h"
#include "support/WakeSignal.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <set>

namespace server {

namespace {

// After a cancel the server is given this many further status queries
// (at the first, short intervals of PollIntervals) to report the job ended
// and hand over its own answer; then the poller gives the job up.
constexpr int CancelGraceQueries = 5;

// The background task of a job.
struct TThreadTask {
    std::atomic<int32_t> JobId{-1};
    bool Wait = false;
    QString TaskText; // what to submit when JobId starts below 0
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Stopping{false}; // the process ends
    support::TWakeSignal Wake; // ends the wait between queries: cancel or end
    std::mutex Lock;
    std::condition_variable Cv; // Done, a status hand-over, the end of one
    bool Done = false;
    std::exception_ptr Fault;
    // A status hand-over to the main thread waiting to run (the poller
    // waits until it ran, or the task is stopped).
    std::function<void()> Pending;
    uint64_t PendingNumber = 0;
    uint64_t RanNumber = 0;

    void Stop(bool processEnds)
    {
        if (processEnds)
            Stopping = true;
        else
            Cancelled = true;
        Wake.Wake();
        std::lock_guard lock(Lock);
        Cv.notify_all();
    }
};

using TThreadTaskPtr = std::shared_ptr<TThreadTask>;

// The running background tasks, so that the end of the process stops their
// polling: no job the server never finishes keeps the process alive.
class TPollers {
public:
    static TPollers& Instance()
    {
        static TPollers pollers;
        return pollers;
    }

    void Add(const TThreadTaskPtr& task)
    {
        std::lock_guard lock(FLock);
        FTasks.insert(task);
        if (FStopped)
            task->Stop(true);
    }
    void Remove(const TThreadTaskPtr& task)
    {
        std::lock_guard lock(FLock);
        FTasks.erase(task);
    }
    void StopAll()
    {
        std::lock_guard lock(FLock);
        FStopped = true;
        for (const TThreadTaskPtr& task : FTasks)
            task->Stop(true);
    }

private:
    std::mutex FLock;
    std::set<TThreadTaskPtr> FTasks;
    bool FStopped = false;
};

void StopAllPollers() { TPollers::Instance().StopAll(); }

// The poll threads: one per running background task, so a long job never
// waits for a free thread behind another one. At the end of the process
// the pollers are stopped and the pool waits for its threads: when the
// application object goes, while main still runs; else with the static
// objects. (On Windows the static objects go under the C runtime's exit
// lock: a poller that then made a static of its own for the first time
// would wait for that lock while the pool waits for the poller.)
class TJobPool {
public:
    static QThreadPool& Get()
    {
        TPollers::Instance(); // made first, so it outlives the pool
        static TJobPool pool;
        if (QCoreApplication::instance()) {
            static const bool routine = [] {
                qAddPostRoutine(StopAndWaitForPollers);
                return true;
            }();
            (void)routine;
        }
        return pool.FPool;
    }

private:
    TJobPool()
    {
        FPool.setMaxThreadCount(256);
        FPool.setExpiryTimeout(30000);
    }
    ~TJobPool()
    {
        StopAllPollers();
        FPool.waitForDone();
    }

    static void StopAndWaitForPollers()
    {
        StopAllPollers();
        Get().waitForDone();
    }

    QThreadPool FPool;
};

// Queues the call to the main thread (the caller goes on). Without an
// application object (not yet made, or gone at the end of the process)
// there is no main thread to run it, and the call is dropped.
void OnMainThread(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void ReportFault(const std::exception_ptr& fault)
{
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        support::LogException(e);
        MessageDialogs().ShowException(e);
    } catch (...) {
        support::WriteBootLog(QStringLiteral("Server job failed with an unknown exception"));
    }
}

// Runs the status hand-over waiting in the task, if any (main thread).
void RunPendingHandOver(const TThreadTaskPtr& task)
{
    std::function<void()> call;
    uint64_t number = 0;
    {
        std::lock_guard lock(task->Lock);
        call = std::move(task->Pending);
        task->Pending = nullptr;
        number = task->PendingNumber;
    }
    if (!call)
        return;
    call();
    std::lock_guard lock(task->Lock);
    task->RanNumber = number;
    task->Cv.notify_all();
}

bool OnMainThreadNow()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Hands the call over to the main thread and waits until it ran there (from
// the event loop, or from Wait, which serves hand-overs while it blocks
// the main thread), or until the task is stopped. Without an application
// object the call is dropped.
void HandOverAndWait(const TThreadTaskPtr& task, std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    uint64_t number = 0;
    {
        std::lock_guard lock(task->Lock);
        task->Pending = std::move(call);
        number = ++task->PendingNumber;
        task->Cv.notify_all();
    }
    QMetaObject::invokeMethod(app, [task] { RunPendingHandOver(task); }, Qt::QueuedConnection);
    std::unique_lock lock(task->Lock);
    task->Cv.wait(lock, [&] { return task->RanNumber >= number || task->Cancelled || task->Stopping; });
    // Not run: it never will be.
    if (task->RanNumber < number && task->PendingNumber == number)
        task->Pending = nullptr;
}

class TNServerJob final : public INServerJob, public std::enable_shared_from_this<TNServerJob> {
public:
    TNServerJob(TNServer* server, const support::XmlNode& taskDoc, int32_t flags)
        : FServer(server), FTaskDoc(taskDoc), FFlags(flags)
    {}

    TNServer* GetServer() override { return FServer; }
    support::XmlNode GetTaskDoc() override { return FTaskDoc; }
    void SetTaskDoc(const support::XmlNode& doc) override { FTaskDoc = doc; }
    bool IsRunning() override { return ThreadTask() != nullptr; }
    QString GetResultData() override
    {
        std::lock_guard lock(FLock);
        return FResultIsUtf8 ? QString::fromUtf8(FResultUtf8) : FResultData;
    }
    QByteArray GetResultUtf8() override
    {
        std::lock_guard lock(FLock);
        return FResultIsUtf8 ? FResultUtf8 : FResultData.toUtf8();
    }
    void SetResultData(const QString& value) override
    {
        std::lock_guard lock(FLock);
        FResultData = value;
        FResultUtf8.clear();
        FResultIsUtf8 = false;
    }
    void SetResultUtf8(const QByteArray& value)
    {
        std::lock_guard lock(FLock);
        FResultUtf8 = value;
        FResultData.clear();
        FResultIsUtf8 = true;
    }
    TNServerJobStatusProc GetStatusProc() override
    {
        std::lock_guard lock(FLock);
        return FStatusProc;
    }
    void SetStatusProc(TNServerJobStatusProc proc) override
    {
        std::lock_guard lock(FLock);
        FStatusProc = std::move(proc);
    }
    INServerErrorList& GetErrorList() override { return FErrorList; }

    void Execute(bool wait, TNServerJobResultProc resultProc) override
    {
        FResultProc = std::move(resultProc);
        if (!wait && !FTaskDoc.HasAttribute(QStringLiteral("timeout")))
            FTaskDoc.SetAttribute(QStringLiteral("timeout"), QStringLiteral("1000"));
        FTaskDoc.SetAttribute(QStringLiteral("TRUST_CODE"), TaskTrustCode(FTaskDoc));
        FTaskDoc.SetAttribute(QStringLiteral("compress_result"),
                              FServer && FServer->ServerCompression() ? QStringLiteral("1") : QStringLiteral("0"));
        RunLoop(wait);
    }

    void Wait() override
    {
        TThreadTaskPtr task = ThreadTask();
        if (!task)
            return;
        // On the main thread the poller's status hand-overs are served here:
        // the event loop that would run them is blocked by this wait.
        const bool serve = OnMainThreadNow();
        std::unique_lock lock(task->Lock);
        for (;;) {
            task->Cv.wait(lock, [&] { return task->Done || (serve && task->Pending); });
            if (task->Done)
                break;
            lock.unlock();
            RunPendingHandOver(task);
            lock.lock();
        }
        std::exception_ptr fault = task->Fault;
        lock.unlock();
        DetachTask(task);
        if (fault)
            std::rethrow_exception(fault);
    }

    void Cancel() override
    {
        TThreadTaskPtr task = ThreadTask();
        if (!task)
            return;
        const int32_t id = task->JobId.load();
        // The poller stops waiting at once and gives the server a few
        // queries to report the job ended, whatever the request answers.
        struct TStop {
            const TThreadTaskPtr& Task;
            ~TStop() { Task->Stop(false); }
        } stop{task};
        if (id >= 0)
            FServer->CancelJob(id);
    }

    int32_t GetJobID() override
    {
        TThreadTaskPtr task = ThreadTask();
        return task ? task->JobId.load() : -1;
    }

    // After a queued completion: the result callable and, on redo, the next
    // run. Nobody waits for this call, so what it raises is reported here,
    // as the application reports any error of its event loop (the silent
    // abort passes without a word).
    void DeliverQueuedResult()
    {
        try {
            bool redo = false;
            if (FResultProc)
                FResultProc(shared_from_this(), redo);
            if (redo)
                RunLoop(false);
        } catch (const errors::EAbort&) {
        } catch (...) {
            ReportFault(std::current_exception());
        }
    }

private:
    TThreadTaskPtr ThreadTask()
    {
        std::lock_guard lock(FLock);
        return FThreadTask;
    }
    void DetachTask(const TThreadTaskPtr& task)
    {
        std::lock_guard lock(FLock);
        if (FThreadTask == task)
            FThreadTask.reset();
    }

    void RunLoop(bool wait)
    {
        bool redo = false;
        do {
            redo = false;
            const bool background = Launch(wait);
            if (!background || wait) {
                if (FResultProc)
                    FResultProc(shared_from_this(), redo);
            }
        } while (redo);
    }

    // True when a background task was attached.
    bool Launch(bool wait)
    {
        if (!FServer)
            throw errors::Exception(QStringLiteral("Server connection is not initialized"));
        FServer->CheckInit();
        auto task = std::make_shared<TThreadTask>();
        task->Wait = wait;
        if (wait || (FFlags & JobFlagSubmitInCaller)) {
            const int32_t id = SubmitTask(FTaskDoc.Xml());
            if (id < 0)
                return false;
            task->JobId = id;
        } else {
            task->TaskText = FTaskDoc.Xml();
        }
        {
            std::lock_guard lock(FLock);
            FThreadTask = task;
        }
        auto self = shared_from_this();
        TPollers::Instance().Add(task);
        TJobPool::Get().start([self, task] { self->RunTask(task); });
        if (wait)
            Wait();
        return true;
    }

    // Sends the task and sets the result: the reply's bytes as they came,
    // or the text of the exception that stopped it. Returns the number of a
    // job the server started, else -1.
    int32_t SubmitTask(const QString& text)
    {
        try {
            const QByteArray result = FServer->ProcessJobUtf8(text);
            SetResultUtf8(result);
            const QByteArray started = QStringView(JobStartedPrefix).toUtf8();
            if (!result.startsWith(started))
                return -1;
            const QString rest = QString::fromUtf8(result.mid(started.size()));
            bool ok = false;
            const int32_t number = rest.trimmed().toInt(&ok);
            if (!ok)
                throw errors::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(rest.left(100)));
            return number;
        } catch (const errors::Exception& e) {
            SetResultData(ExceptionToResultText(e));
            return -1;
        }
    }

    // The body of the background task, on a pool thread.
    void RunTask(const TThreadTaskPtr& task)
    {
        try {
            DoRun(task);
        } catch (...) {
            task->Fault = std::current_exception();
        }
        // The job lets go of its task as the run ends; Wait still sees it.
        if (!task->Wait)
            DetachTask(task);
        auto self = shared_from_this();
        if (task->Fault && !task->Wait)
            OnMainThread([fault = task->Fault, self] { ReportFault(fault); });
        else if (!task->Wait)
            OnMainThread([self] { self->DeliverQueuedResult(); });
        TPollers::Instance().Remove(task);
        std::lock_guard lock(task->Lock);
        task->Done = true;
        task->Cv.notify_all();
    }

    void DoRun(const TThreadTaskPtr& task)
    {
        int32_t id = task->JobId.load();
        if (id < 0) {
            id = SubmitTask(task->TaskText);
            task->JobId = id;
        }
        if (id < 0)
            return;
        size_t n = 0;
        int queriesAfterCancel = 0;
        try {
            for (;;) {
                const TNServerJobStatus status = FServer->GetJobStatus(id);
                if (!task->Wait && !task->Stopping) {
                    if (TNServerJobStatusProc proc = GetStatusProc())
                        HandOverAndWait(task, [proc, status] { RunStatusProc(proc, status); });
                }
                if (status.globalCompletionStatus >= status.globalWorkAmount) {
                    SetResultData({});
                    SetResultData(FServer->FetchJob(id));
                    break;
                }
                if (task->Stopping || (task->Cancelled && queriesAfterCancel == CancelGraceQueries)) {
                    SetResultData(ExceptionToResultText(errors::ENError(JobCancelledText(), -1)));
                    break;
                }
                if (task->Cancelled) {
                    support::Sleeper().Sleep(PollIntervals[size_t(queriesAfterCancel++)]);
                    continue;
                }
                if (n < PollIntervals.size())
                    ++n;
                support::Sleeper().SleepUnlessWoken(PollIntervals[n - 1], task->Wake);
            }
        } catch (const errors::Exception& e) {
            SetResultData(ExceptionToResultText(e));
        }
    }

    static void RunStatusProc(const TNServerJobStatusProc& proc, const TNServerJobStatus& status)
    {
        try {
            proc(status);
        } catch (const std::exception& e) {
            support::LogException(e);
        }
    }

    TNServer* FServer;
    support::XmlNode FTaskDoc;
    int32_t FFlags;
    std::mutex FLock; // the result, FStatusProc, FThreadTask
    QString FResultData;
    QByteArray FResultUtf8; // the result when it came as bytes
    bool FResultIsUtf8 = false;
    TNServerJobStatusProc FStatusProc;
    TNServerJobResultProc FResultProc;
    TThreadTaskPtr FThreadTask;
    INServerErrorList FErrorList;
};

} // namespace

INServerJobPtr NewServerJob(TNServer* server, const support::XmlNode& taskDoc, int32_t flags)
{
    return std::make_shared<TNServerJob>(server, taskDoc, flags);
}

QString JobCancelledText() { return QStringLiteral("Задание отменено."); }

QString ExceptionToResultText(const std::exception& error)
{
    QString message;
    std::optional<int32_t> code;
    if (auto* e = dynamic_cast<const errors::Exception*>(&error))
        message = e->Message();
    else
        message = QString::fromUtf8(error.what());
    if (message.startsWith(QStringLiteral("ZUV-")))
        return message;
    if (auto* e = dynamic_cast<const errors::ENError*>(&error))
        code = e->Code();
    else if (auto* e = dynamic_cast<const errors::EComError*>(&error))
        code = e->ErrorCode();
    support::XmlNode doc = support::XmlNode::NewDocument();
    support::XmlNode root = doc.AppendElement(QStringLiteral("ERROR"));
    if (code)
        root.SetAttribute(QStringLiteral("code"), QString::number(*code));
    root.AppendElement(QStringLiteral("MESSAGE")).AppendCData(message);
    return QStringLiteral("exception:") + root.Xml();
}

QString TaskTrustCode(const support::XmlNode& root)
{
    QString text = root.NodeName();
    for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"})
        text += root.Attribute(QString::fromLatin1(name));
    return QString::fromLatin1(support::Md5Hex(text.toUtf8()));
}

} // namespace server
