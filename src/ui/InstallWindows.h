// InstallWindows: puts the windows of this layer behind the interfaces the
// headless layers reach the user through: the message box
// (support::IMessageBoxHost), the busy cursor (support::IBusyCursor), the
// progress window factory (update::IProgressWindow, TProgForm), the
// pass-phrase prompt (server::IKeyPassPrompt), the status window factory
// (server::IStatusForm, TStatusForm), the message dialogs
// (server::IMessageDialogs, TMsgDlg and TDlg) and the error list dialog
// (server::IErrorListDialog, TNErrorDlg).
//
// The start routine calls it once a QApplication exists; headless runs do
// not and keep the stand-ins. The returned object owns the installed
// implementations and, when destroyed, puts the previous ones (or the
// headless defaults) back. Main (GUI) thread only; install once at a time.
#pragma once

#include <memory>

namespace ui {

class TWindowsInstallation {
public:
    TWindowsInstallation();
    ~TWindowsInstallation();
    TWindowsInstallation(const TWindowsInstallation&) = delete;
    TWindowsInstallation& operator=(const TWindowsInstallation&) = delete;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

[[nodiscard]] std::unique_ptr<TWindowsInstallation> InstallWindows();

} // namespace ui
