#include "ui/InstallWindows.h"

#include "server/ErrorListDialog.h"
#include "server/KeyPassPrompt.h"
#include "server/MessageDialogs.h"
#include "server/StatusForm.h"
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
    std::unique_ptr<update::IProgressWindow> Create() override { return std::make_unique<TProgForm>(); }
};

} // namespace

// Each window is installed in its hook for the lifetime of the state; the
// scoped hooks put back what was installed before, in reverse order.
struct TWindowsInstallation::TState {
    TMessageBoxHost MessageBox;
    TWaitCursor Cursor;
    TStatusFormFactory StatusForms;
    TMessageDialogsAdapter Dialogs;
    TErrorListDialogAdapter ErrorList;
    TProgFormFactory ProgForms;
    TKeyPassInputBox Prompt;
    platform::TScopedHook<support::IMessageBoxHost> MessageBoxHook{support::MessageBoxHostHook(), &MessageBox};
    platform::TScopedHook<support::IBusyCursor> CursorHook{support::BusyCursorHook(), &Cursor};
    platform::TScopedHook<server::IStatusFormFactory> StatusFormsHook{server::StatusFormFactoryHook(), &StatusForms};
    platform::TScopedHook<server::IMessageDialogs> DialogsHook{server::MessageDialogsHook(), &Dialogs};
    platform::TScopedHook<server::IErrorListDialog> ErrorListHook{server::ErrorListDialogHook(), &ErrorList};
    platform::TScopedHook<update::IProgressWindowFactory> ProgFormsHook{update::ProgressWindowFactoryHook(),
                                                                        &ProgForms};
    platform::TScopedHook<server::IKeyPassPrompt> PromptHook{server::KeyPassPromptHook(), &Prompt};
};

TWindowsInstallation::TWindowsInstallation() : FState(std::make_unique<TState>()) {}

TWindowsInstallation::~TWindowsInstallation() = default;

std::unique_ptr<TWindowsInstallation> InstallWindows() { return std::make_unique<TWindowsInstallation>(); }

} // namespace ui
