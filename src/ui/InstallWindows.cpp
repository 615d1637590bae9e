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

struct TWindowsInstallation::TState {
    TMessageBoxHost MessageBox;
    TWaitCursor Cursor;
    TStatusFormFactory StatusForms;
    TMessageDialogsAdapter Dialogs;
    TErrorListDialogAdapter ErrorList;
    server::IKeyPassPromptPtr PreviousPrompt;
};

TWindowsInstallation::TWindowsInstallation() : FState(std::make_unique<TState>())
{
    support::SetMessageBoxHost(&FState->MessageBox);
    support::SetBusyCursor(&FState->Cursor);
    server::SetStatusFormFactory(&FState->StatusForms);
    server::SetMessageDialogs(&FState->Dialogs);
    server::SetErrorListDialog(&FState->ErrorList);
    update::SetProgressWindowFactory([] { return std::make_unique<TProgForm>(); });
    FState->PreviousPrompt = server::GetKeyPassPrompt();
    server::SetKeyPassPrompt(std::make_shared<TKeyPassInputBox>());
}

TWindowsInstallation::~TWindowsInstallation()
{
    server::SetKeyPassPrompt(FState->PreviousPrompt);
    update::SetProgressWindowFactory({});
    server::SetErrorListDialog(nullptr);
    server::SetMessageDialogs(nullptr);
    server::SetStatusFormFactory(nullptr);
    support::SetBusyCursor(nullptr);
    support::SetMessageBoxHost(nullptr);
}

std::unique_ptr<TWindowsInstallation> InstallWindows() { return std::make_unique<TWindowsInstallation>(); }

} // namespace ui
