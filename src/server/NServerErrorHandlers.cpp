/*
 * Keeps one process-wide table of server-error handlers keyed by error code, plus a fallback, and
 * supplies the three standard handlers. Registry() builds the table on first use, so the standard
 * entries exist before any registration or lookup can touch it. Handle runs the code's handler
 * first and the fallback only while the error is still unhandled, so a code handler that marks the
 * error handled keeps the fallback out. The two session handlers hold the session's interactive
 * lock for the length of their dialog and release it through a local guard.
 */
#include "server/NServerErrorHandlers.h"

#include "errors/ENError.h"
#include "server/ErrorListDialog.h"
#include "server/MessageDialogs.h"
#include "server/NServer.h"
#include "server/NServerJob.h"

#include <map>

namespace server {

namespace {

struct TRegistry {
    std::map<int64_t, TNServerResultHandlerProc> Handlers;
    TNServerResultHandlerProc Default;

    TRegistry()
    {
        Default = IgnorableErrorHandler;
        Handlers[8] = SessionErrorHandler;
        Handlers[int64_t(errors::ENError::ServerConnectionLost)] = ConnectionLostHandler;
    }
};

TRegistry& Registry()
{
    // A function-local static is built once, on the first call. From then on the map is read and
    // written without any lock.
    static TRegistry registry;
    return registry;
}

// With a null job there is no session, so the session handlers return without marking the error
// handled, and it falls through to the fallback.
TNServer* SessionOf(const INServerJobPtr& job) { return job ? job->GetServer() : nullptr; }

} // namespace

void TNServerErrorHandlers::RegisterHandler(int64_t code, TNServerResultHandlerProc handler)
{
    // An empty proc erases the entry rather than storing an empty function, so Handler returns
    // empty either way.
    if (handler)
        Registry().Handlers[code] = std::move(handler);
    else
        Registry().Handlers.erase(code);
}

TNServerResultHandlerProc TNServerErrorHandlers::Handler(int64_t code)
{
    auto it = Registry().Handlers.find(code);
    return it == Registry().Handlers.end() ? TNServerResultHandlerProc() : it->second;
}

void TNServerErrorHandlers::Handle(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo)
{
    redo = false;
    // GetCode is 32-bit; the cast sign-extends, so a negative code such as -1 looks up the key -1.
    if (TNServerResultHandlerProc handler = Handler(int64_t(error->GetCode())))
        handler(job, error, redo);
    // The fallback also runs after a code handler that set redo but left the error unhandled. It
    // may then set redo itself.
    if (!error->GetHandled()) {
        if (TNServerResultHandlerProc fallback = Registry().Default)
            fallback(job, error, redo);
    }
}

TNServerResultHandlerProc TNServerErrorHandlers::DefaultErrorHandler() { return Registry().Default; }

void TNServerErrorHandlers::SetDefaultErrorHandler(TNServerResultHandlerProc handler)
{
    Registry().Default = std::move(handler);
}

void IgnorableErrorHandler(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo)
{
    if (!error->GetIgnorable())
        return;
    // Even the "no" answer marks the error handled. A raising caller then gets the silent abort,
    // not the error.
    const int32_t answer = ErrorListDialog().ShowDlg(error);
    if (answer != ErrorListNo) {
        error->ApplyIgnore(job, answer == ErrorListIgnoreAll);
        redo = true;
    }
    error->SetHandled(true);
}

void SessionErrorHandler(const INServerJobPtr& job, const INServerErrorPtr& error, bool&)
{
    TNServer* session = SessionOf(job);
    // When AcquireInteractive fails, the error stays unhandled and reaches the fallback.
    if (!session || !session->AcquireInteractive())
        return;
    // The guard's destructor calls EnableInteractive on every exit, including an exception thrown
    // from the dialog.
    struct TRelease {
        TNServer* Session;
        ~TRelease() { Session->EnableInteractive(); }
    } release{session};
    MessageDialogs().CloseMainForm();
    error->SetHandled(true);
}

QString ConnectionLostQuestion()
{
    // The two carriage returns separate the statement from the question.
    return QStringLiteral("Нет соединения с сервером приложений.") + QStringLiteral("\r\r")
        + QStringLiteral("Попробовать восстановить?");
}

void ConnectionLostHandler(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo)
{
    TNServer* session = SessionOf(job);
    // An inactive session gets no prompt; the error falls through to the fallback.
    if (!session || !session->Active() || !session->AcquireInteractive())
        return;
    struct TRelease {
        TNServer* Session;
        ~TRelease() { Session->EnableInteractive(); }
    } release{session};
    // Declining leaves redo false but still marks the error handled.
    if (MessageDialogs().Confirm(ConnectionLostQuestion(), false))
        redo = true;
    error->SetHandled(true);
}

} // namespace server
