/*
 * Owns the GUI implementations and hooks them into the headless layers' extension points for the
 * lifetime of one TWindowsInstallation. All state lives in TState, which the constructor builds.
 * Each TScopedHook installs its implementation on construction and puts the previous one back on
 * destruction.
 */
#include "ui/InstallWindows.h"

#include "server/ErrorListDialog.h"
#include "server/KeyPassPrompt.h"
#include "server/MessageDialogs.h"
#include "server/StatusFormIntf.h"
#include "support/BusyCursor.h"
#include "support/MessageBox.h"
#include "ui/ErrorListDialogAdapter.h"
#include "ui/KeyPassInputBox.h"
#include "ui/MessageBoxHost.h"
#include "ui/MessageDialogsAdapter.h"
#include "ui/ProgForm.h"
#include "ui/StatusFormAdapter.h"
#include "ui/WaitCursor.h"

namespace ui {

namespace {

class TProgFormFactory final : public update::IProgressWindowFactory {
public:
    // Each call makes a new TProgForm owned by the caller.
    std::unique_ptr<update::IProgressWindow> Create() override { return std::make_unique<TProgForm>(); }
};

} // namespace

// The implementations are declared before the hooks, so they are built before any hook is
// installed and destroyed only after all hooks are restored; the hooks are restored in reverse
// order, key pass first.
struct TWindowsInstallation::TState {
    TMessageBoxHost MessageBoxes;
    TWaitCursor Cursor;
    TStatusFormFactory StatusForms;
    TMessageDialogsAdapter Dialogs;
    TErrorListDialogAdapter ErrorList;
    TProgFormFactory ProgressWindows;
    TKeyPassInputBox KeyPass;

    // Installed last, so they are put back first.
    platform::TScopedHook<support::IMessageBoxHost> MessageBoxHook{support::MessageBoxHostHook(), &MessageBoxes};
    platform::TScopedHook<support::IBusyCursor> CursorHook{support::BusyCursorHook(), &Cursor};
    platform::TScopedHook<server::IStatusFormFactory> StatusFormsHook{server::StatusFormFactoryHook(), &StatusForms};
    platform::TScopedHook<server::IMessageDialogs> DialogsHook{server::MessageDialogsHook(), &Dialogs};
    platform::TScopedHook<server::IErrorListDialog> ErrorListHook{server::ErrorListDialogHook(), &ErrorList};
    platform::TScopedHook<update::IProgressWindowFactory> ProgressHook{update::ProgressWindowFactoryHook(),
                                                                       &ProgressWindows};
    platform::TScopedHook<server::IKeyPassPrompt> KeyPassHook{server::KeyPassPromptHook(), &KeyPass};
};

TWindowsInstallation::TWindowsInstallation() : FState(std::make_unique<TState>()) {}

// Defaulted here, where TState is complete, as unique_ptr requires.
TWindowsInstallation::~TWindowsInstallation() = default;

std::unique_ptr<TWindowsInstallation> InstallWindows() { return std::make_unique<TWindowsInstallation>(); }

} // namespace ui
