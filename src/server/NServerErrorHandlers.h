// TNServerErrorHandlers: the process-wide table of server-error handlers,
// chosen by the error's code, and the fallback DefaultErrorHandler.
//
// Handle sets redo false, calls the handler registered for the error's code
// (sign-extended to 64 bits, so E_ABORT is -2147467260), then, when the error
// is still not handled, the default handler. A handler sets redo to ask for
// the task to be sent again and marks the error handled when it dealt with it.
//
// Standard handlers, installed when the table is first used:
//  - IgnorableErrorHandler (the default): for an ignorable error shows the
//    error list dialog; any answer but "Нет" (2) writes the ignore requests
//    (ignore always for 14) and asks for a new run; handled in every case.
//  - SessionErrorHandler (code 8): under the session's interactive lock,
//    closes the main window without confirmation (the program ends).
//  - ConnectionLostHandler (E_ABORT): on an active session, under its
//    interactive lock, asks "Нет соединения с сервером приложений.\r\r
//    Попробовать восстановить?"; yes asks for a new run; handled.
// Main thread only: handlers show modal dialogs. The table is filled before
// jobs run and then only read; a test that registers a handler restores the
// previous one itself.
#pragma once

#include "server/NServerError.h"

#include <cstdint>
#include <functional>

namespace server {

using TNServerResultHandlerProc =
    std::function<void(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo)>;

class TNServerErrorHandlers {
public:
    // Replaces an earlier handler of the code; an empty proc removes it.
    static void RegisterHandler(int64_t code, TNServerResultHandlerProc handler);
    // The handler of the code (empty when none).
    static TNServerResultHandlerProc Handler(int64_t code);
    static void Handle(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo);

    static TNServerResultHandlerProc DefaultErrorHandler();
    static void SetDefaultErrorHandler(TNServerResultHandlerProc handler);
};

void IgnorableErrorHandler(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo);
void SessionErrorHandler(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo);
void ConnectionLostHandler(const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo);

// The question of ConnectionLostHandler.
QString ConnectionLostQuestion();

} // namespace server
