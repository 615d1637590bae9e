/*
 * Binds a task document to a session and runs it through layered Exec variants. ExecText feeds
 * ExecData, which feeds Exec, which feeds Run, which calls the session's ExecJob. Exec wraps the
 * caller's callable with CheckJobResult and error handling. Run wraps every result callable so the
 * status window is hidden while it runs and then shown again or closed. Run creates the status
 * window only after ExecJob returns, and only while the job still runs in the background. The
 * factory functions build the root element from a ProcType, or wrap a given document.
 */
#include "server/NServerTask.h"

#include "platform/Exception.h"
#include "server/NServer.h"
#include "server/NServerResults.h"
#include "server/StatusFormIntf.h"
#include "support/NXmlUtils.h"

namespace server {

namespace {

// What one run shares between Exec and the job's callables.
struct TRunContext {
    // Set by Run only after ExecJob has returned, so a result callable that runs earlier finds it
    // empty.
    IStatusFormPtr Status;
};

class TNServerTask final : public INServerTask {
public:
    TNServerTask(TNServer* server, const support::XmlNode& doc) : FDoc(doc), FServer(server) {}

    TNServer* GetServer() override { return FServer; }
    support::XmlNode GetDoc() override { return FDoc; }
    QString GetXML() override { return FDoc.Xml(); }
    QVariant GetAttribute(const QString& name) override
    {
        // An absent attribute gives a null QVariant, unlike one that is present but empty.
        const std::optional<QString> value = FDoc.FindAttribute(name);
        return value ? QVariant(*value) : QVariant();
    }
    void SetAttribute(const QString& name, const QVariant& value) override
    {
        // Any variant is stored as its toString text.
        FDoc.SetAttribute(name, value.toString());
    }
    QVariant GetParam(const QString& name) override { return support::ReadChildCData(FDoc, name); }
    void SetParam(const QString& name, const QVariant& value) override { support::WriteChildCData(FDoc, name, value); }

    INServerJobPtr Exec(bool wait, uint8_t flags, TNServerTaskResultProc resultProc) override
    {
        // Order: check the result, call the caller's callable, then handle the error only if the
        // callable neither asked for a redo nor marked the error handled. HandleError may itself
        // set redo.
        return Run(wait, flags, [resultProc](const INServerJobPtr& job, bool& redo) {
            const INServerErrorPtr error = CheckJobResult(job);
            if (resultProc)
                resultProc(job, error, redo);
            if (!redo && error && !error->GetHandled())
                error->HandleError(job, redo, true);
        });
    }

    INServerJobPtr ExecData(bool wait, uint8_t flags, TNServerResultDataProc dataProc) override
    {
        // The data callable gets the result text after CheckJobResult has emptied or replaced it,
        // and it cannot ask for a redo.
        return Exec(wait, flags, [dataProc](const INServerJobPtr& job, const INServerErrorPtr& error, bool&) {
            if (dataProc)
                dataProc(job->GetResultData(), error);
        });
    }

    QString ExecText(bool wait, uint8_t flags) override
    {
        // The slot is shared because the callable is copied into the job. A waited run fills it
        // before returning; an unwaited run may return it still empty.
        auto kept = std::make_shared<QString>();
        ExecData(wait, flags, [kept](const QString& data, const INServerErrorPtr&) { *kept = data; });
        return *kept;
    }

    QString Exec() override { return ExecText(true, TaskFlagsDefault); }

    support::XmlNode ExecXML() override { return support::LoadXMLRoot(Exec()); }

    INServerJobPtr ExecJob(bool wait, uint8_t flags, TNServerJobResultProc jobProc) override
    {
        return Run(wait, flags, std::move(jobProc));
    }

private:
    // The basic run: the job with a result callable that hides the status
    // window around `inner` and shows it again (redo) or closes it.
    INServerJobPtr Run(bool wait, uint8_t flags, TNServerJobResultProc inner)
    {
        auto context = std::make_shared<TRunContext>();
        // The status window is hidden while inner runs. TFinally holds references to status and
        // redo, so when inner returns or throws the window is shown again for a redo, or closed
        // otherwise.
        TNServerJobResultProc resultProc = [context, inner](const INServerJobPtr& job, bool& redo) {
            IStatusFormPtr status = context->Status;
            if (status)
                status->Hide();
            struct TFinally {
                const IStatusFormPtr& Status;
                const bool& Redo;
                ~TFinally()
                {
                    if (!Status)
                        return;
                    if (Redo)
                        Status->Show();
                    else
                        Status->Close();
                }
            } finally{status, redo};
            if (inner)
                inner(job, redo);
        };
        INServerJobPtr job = FServer->ExecJob(FDoc, wait, resultProc);
        // The window is shown only when the job still runs after ExecJob returned and flag 0x10 is
        // set.
        if (job->IsRunning() && (flags & TaskFlagShowStatus)) {
            // When this block is left, even by an exception, the context drops its reference to
            // the window.
            struct TDrop {
                TRunContext& Context;
                ~TDrop() { Context.Status.reset(); }
            } drop{*context};
            // The status callable holds only a weak reference, so it does not keep the context
            // alive; the result callable holds the strong one.
            std::weak_ptr<TRunContext> weak = context;
            job->SetStatusProc([weak](const TNServerJobStatus& status) {
                auto context = weak.lock();
                if (!context || !context->Status)
                    return;
                IStatusForm& form = *context->Status;
                form.SetInfo(status.globalTaskName);
                // A bar is shown only when there is more than one unit of work; an amount of 1
                // shows just the task name.
                form.SetProgressMode(status.globalWorkAmount > 1);
                if (form.GetProgressMode()) {
                    form.SetProgressMax(status.globalWorkAmount);
                    form.SetProgressPosition(status.globalCompletionStatus);
                }
            });
            int32_t buttons = 0;
            if (flags & TaskFlagCancelButton)
                buttons |= StatusFlagCancel;
            if (flags & TaskFlagHideButton)
                buttons |= StatusFlagHide;
            context->Status = CreateStatusForm(buttons);
            if (flags & TaskFlagModalStatus) {
                // ShowModal blocks until the window closes; StatusCancelResult cancels the job.
                if (context->Status->ShowModal() == StatusCancelResult)
                    job->Cancel();
            } else {
                context->Status->Show();
            }
        }
        return job;
    }

    support::XmlNode FDoc;
    TNServer* FServer;
};

} // namespace

INServerTaskPtr GetNServerTaskIntf(TNServer* server, int procType, const QString& name, const QString& action)
{
    support::XmlNode root;
    // ProcType 1 upper-cases the name ("report" becomes REPORT); ProcType 2 keeps it as ref_name
    // under REFERENCE.
    if (procType == 1) {
        root = support::NewXMLRoot(name.toUpper());
    } else if (procType == 2) {
        root = support::NewXMLRoot(QStringLiteral("REFERENCE"));
        root.SetAttribute(QStringLiteral("ref_name"), name);
    } else {
        throw errors::Exception(QStringLiteral("GetNServerTaskIntf: Invalid ProcType!"));
    }
    // An empty action adds no attribute.
    if (!action.isEmpty())
        root.SetAttribute(QStringLiteral("action"), action);
    return std::make_shared<TNServerTask>(server, root);
}

INServerTaskPtr GetNServerTaskIntf(int procType, const QString& name, const QString& action)
{
    return GetNServerTaskIntf(&GlobalSession(), procType, name, action);
}

INServerTaskPtr GetNServerTaskIntf(TNServer* server, const support::XmlNode& doc)
{
    return std::make_shared<TNServerTask>(server, doc);
}

INServerTaskPtr GetNServerTaskIntf(const support::XmlNode& doc) { return GetNServerTaskIntf(&GlobalSession(), doc); }

QString ExecTaskText(const QString& text) { return GetNServerTaskIntf(support::LoadXMLRoot(text))->Exec(); }

QByteArray ExecTaskUtf8(const QString& text)
{
    // As Exec: the result handed over whatever the error, which is then
    // handled (raised) as usual.
    auto kept = std::make_shared<QByteArray>();
    // The bytes are copied inside the callable, before Exec's error handling can raise.
    GetNServerTaskIntf(support::LoadXMLRoot(text))
        ->Exec(true, TaskFlagsDefault,
               [kept](const INServerJobPtr& job, const INServerErrorPtr&, bool&) { *kept = job->GetResultUtf8(); });
    return *kept;
}

} // namespace server
