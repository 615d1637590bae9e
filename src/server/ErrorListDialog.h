// IErrorListDialog: the error list dialog, which shows one or more errors of
// a task and, when the server allows it, asks whether they may be ignored:
// "Да" (once, ErrorListIgnore 6), "Да для всех" (always, ErrorListIgnoreAll
// 14) or "Нет" (ErrorListNo 2; also Esc and the close box).
//
// Forms: an ENError with whether it may be ignored (ignoring always is
// offered when its ignore list is not empty); one INServerError (ignorable
// and ignore-always from the error); a list of INServerError ("Да" needs
// every error to be ignorable, "Да для всех" one with ignore parameters
// besides). An empty list returns 0 and shows nothing.
//
// The window side (ui) installs its implementation at start-up. Until then,
// and in every headless run, the default writes the errors to the boot log
// and answers ErrorListNo (2: do not ignore) — 0 for an empty list.
//
// Main thread only. The installer owns its instance and restores the default
// (nullptr) before destroying it.
#pragma once

#include "platform/Hook.h"

#include "errors/ENError.h"
#include "server/NServerError.h"

#include <cstdint>

namespace server {

inline constexpr int32_t ErrorListIgnore = 6;
inline constexpr int32_t ErrorListIgnoreAll = 14;
inline constexpr int32_t ErrorListNo = 2;

class IErrorListDialog {
public:
    virtual ~IErrorListDialog() = default;
    virtual int32_t ShowDlg(const errors::ENError& error, bool canIgnore) = 0;
    virtual int32_t ShowDlg(const INServerErrorPtr& error) = 0;
    virtual int32_t ShowDlg(const INServerErrorList& errorList) = 0;
};

// The process-wide hook (platform/Hook.h); its default is the headless one.
platform::THook<IErrorListDialog>& ErrorListDialogHook();
// The current one.
inline IErrorListDialog& ErrorListDialog() { return ErrorListDialogHook().Get(); }

} // namespace server
