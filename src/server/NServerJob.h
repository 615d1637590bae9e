// INServerJob: one run of a task document on a session. The session's
// ProcessJob sends the document; the server either answers at once or
// answers "job started:" and a number, and the job is then polled in the
// background: GetJobStatus at the growing PollIntervals, each status handed
// to the main thread (synchronously) for display, FetchJob once the work is
// done. Either way the job ends with one result text (GetResultData) that is
// handed to the result callable on the main thread; the callable may set
// redo to send the (current) task document again.
//
// Errors never leave a running job as exceptions: an errors::Exception caught
// while submitting or polling becomes the result text (ExceptionToResultText:
// an "exception:" document, or a "ZUV-" message unchanged), so a lost
// connection ends as an "exception:" document with code E_ABORT. Any other
// exception faults the background task: a waited run raises it from Execute,
// an unwaited run reports it on the main thread (boot log and the error
// dialog of MessageDialogs()).
//
// Pollers end: Cancel cuts the wait between queries short; the server then
// gets a few more queries at short intervals to report the job ended (its
// answer is the result), after which the poller gives the job up with the
// result "exception:" + ERROR code -1 "Задание отменено.". When the process
// ends (the application object goes, or the static objects) every poller
// stops at its next step with the same result, which is not delivered.
//
// Threads: Execute, Wait, Cancel and every callable run on the main thread;
// one pool thread per background task polls. Status hand-over blocks the
// poller until the main thread ran the status callable (an unwaited run
// only: a waited run blocks the main thread in Wait, so its status is not
// handed over), or until the job is cancelled or the process ends; Wait on
// the main thread runs the hand-overs itself while it blocks. Results and
// faults are queued to the main thread in order and
// keep the job alive; they need the application object (QCoreApplication),
// without which an unwaited job's status and result are dropped. The waits
// between queries come from support::Sleeper() (which must then be safe to
// call from a pool thread; its SleepUnlessWoken is the wait Cancel ends).
// Shared ownership; the session is not owned and must outlive its jobs.
#pragma once

#include "server/NServerError.h"
#include "support/XmlNode.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace server {

class TNServer;

struct TNServerJobStatus {
    int32_t globalWorkAmount = 0;
    int32_t globalCompletionStatus = 0;
    QString globalTaskName;
    int32_t localWorkAmount = 0;
    int32_t localCompletionStatus = 0;
    QString localTaskName;
};

using TNServerJobStatusProc = std::function<void(const TNServerJobStatus& status)>;
using TNServerJobResultProc = std::function<void(const INServerJobPtr& job, bool& redo)>;

// Job flags: bit 0 set submits the task from the thread that calls Execute;
// clear, an unwaited job is submitted from its background task.
inline constexpr int32_t JobFlagSubmitInCaller = 1;

// The waits between status queries, in milliseconds; after the last one its
// value is used for every further wait.
inline constexpr std::array<int, 26> PollIntervals = {200,  300,  400,  500,  600,  700,  800,  900,  1000,
                                                      1250, 1500, 1750, 2000, 2500, 3000, 3500, 4000, 4500,
                                                      5000, 5500, 6000, 6500, 7000, 7500, 8000, 10000};

// The start answer's prefix.
inline constexpr char16_t JobStartedPrefix[] = u"job started:";

class INServerJob {
public:
    virtual ~INServerJob() = default;

    virtual TNServer* GetServer() = 0;
    virtual support::XmlNode GetTaskDoc() = 0;
    virtual void SetTaskDoc(const support::XmlNode& doc) = 0;
    // A background task is attached.
    virtual bool IsRunning() = 0;
    virtual QString GetResultData() = 0;
    // The result as UTF-8 bytes: a reply the transport received as bytes is
    // kept as it came and converted only when asked for as text.
    virtual QByteArray GetResultUtf8() = 0;
    virtual void SetResultData(const QString& value) = 0;
    virtual TNServerJobStatusProc GetStatusProc() = 0;
    virtual void SetStatusProc(TNServerJobStatusProc proc) = 0;
    // Owned by the job, created empty.
    virtual INServerErrorList& GetErrorList() = 0;
    // Writes the task's timeout (unwaited runs without one: 1000),
    // TRUST_CODE and compress_result, then runs until the result callable
    // leaves redo false. Waited: returns when everything has finished, and
    // exceptions of the result callable leave it. Unwaited: returns once the
    // task is submitted (and polling began); the callable runs later.
    // Raises at once when the session has no connection.
    virtual void Execute(bool wait, TNServerJobResultProc resultProc) = 0;
    // Waits without limit for the background task, then detaches it; on
    // the main thread it runs the status callable of each hand-over
    // meanwhile.
    virtual void Wait() = 0;
    // With a background task: asks the server to cancel the job and ends
    // the poller's wait; the poller ends after a few more queries at most
    // (see the header comment).
    virtual void Cancel() = 0;
    // The server's job number, -1 without a background task.
    virtual int32_t GetJobID() = 0;
};

INServerJobPtr NewServerJob(TNServer* server, const support::XmlNode& taskDoc, int32_t flags);

// The result text of a job that failed with this exception.
QString ExceptionToResultText(const std::exception& error);

// The message of a job the poller gave up after a cancel or at the end of
// the process.
QString JobCancelledText();

// The TRUST_CODE of a task root: lower-case hex MD5 of the UTF-8 bytes of the
// root's name followed by the attributes action, ID, VERSION, DOCUMENT_ID,
// DOCUMENTCLASS_ID and ref_name.
QString TaskTrustCode(const support::XmlNode& root);

} // namespace server
