#include "server/NServerJob.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "server/MessageDialogs.h"
#include "server/NServer.h"
#include "support/BootLog.h"
#include "support/Md5.h"
#include "support/Sleeper.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace server {

namespace {

// The poll threads: one per running background task, so a long job never
// waits for a free thread behind another one.
QThreadPool& JobPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(256);
        pool.setExpiryTimeout(30000);
        return true;
    }();
    (void)configured;
    return pool;
}

// Runs the call on the main thread: queued (the caller goes on) or blocking
// (the caller waits until it ran). Without an application object (not yet
// made, or gone at the end of the process) there is no main thread to run
// it, and the call is dropped.
void OnMainThread(std::function<void()> call, bool blocking)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (blocking && QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(call), blocking ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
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

// The background task of a job.
struct TThreadTask {
    std::atomic<int32_t> JobId{-1};
    bool Wait = false;
    QString TaskText; // what to submit when JobId starts below 0
    std::atomic<bool> Cancelled{false};
    std::mutex Lock;
    std::condition_variable DoneCv;
    bool Done = false;
    std::exception_ptr Fault;
};

using TThreadTaskPtr = std::shared_ptr<TThreadTask>;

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
        return FResultData;
    }
    void SetResultData(const QString& value) override
    {
        std::lock_guard lock(FLock);
        FResultData = value;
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
        std::unique_lock lock(task->Lock);
        task->DoneCv.wait(lock, [&] { return task->Done; });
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
        if (id >= 0)
            FServer->CancelJob(id);
        task->Cancelled = true;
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
            int32_t id = -1;
            QString result;
            SubmitTask(FTaskDoc.Xml(), id, result);
            SetResultData(result);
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
        JobPool().start([self, task] { self->RunTask(task); });
        if (wait)
            Wait();
        return true;
    }

    void SubmitTask(const QString& text, int32_t& id, QString& result)
    {
        id = -1;
        result.clear();
        try {
            result = FServer->ProcessJob(text);
            if (result.startsWith(QStringView(JobStartedPrefix))) {
                bool ok = false;
                const int32_t number = result.mid(12).trimmed().toInt(&ok);
                if (!ok)
                    throw errors::EConvertError(
                        QStringLiteral("'%1' is not a valid integer value").arg(result.mid(12).left(100)));
                id = number;
            }
        } catch (const errors::Exception& e) {
            result = ExceptionToResultText(e);
            id = -1;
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
            OnMainThread([fault = task->Fault, self] { ReportFault(fault); }, false);
        else if (!task->Wait)
            OnMainThread([self] { self->DeliverQueuedResult(); }, false);
        std::lock_guard lock(task->Lock);
        task->Done = true;
        task->DoneCv.notify_all();
    }

    void DoRun(const TThreadTaskPtr& task)
    {
        int32_t id = task->JobId.load();
        if (id < 0) {
            QString result;
            SubmitTask(task->TaskText, id, result);
            SetResultData(result);
            task->JobId = id;
        }
        if (id < 0)
            return;
        size_t n = 0;
        try {
            for (;;) {
                const TNServerJobStatus status = FServer->GetJobStatus(id);
                if (!task->Wait) {
                    if (TNServerJobStatusProc proc = GetStatusProc())
                        OnMainThread([&] { RunStatusProc(proc, status); }, true);
                }
                if (status.globalCompletionStatus >= status.globalWorkAmount) {
                    SetResultData({});
                    SetResultData(FServer->FetchJob(id));
                    break;
                }
                if (n < PollIntervals.size())
                    ++n;
                support::Sleeper().Sleep(PollIntervals[n - 1]);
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
    std::mutex FLock; // FResultData, FStatusProc, FThreadTask
    QString FResultData;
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
