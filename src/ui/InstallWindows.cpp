#include "ui/InstallWindows.h"

#include "server/KeyPassPrompt.h"
#include "support/BusyCursor.h"
#include "support/MessageBox.h"
#include "ui/KeyPassInputBox.h"
#include "ui/MessageBoxHost.h"
#include "ui/ProgForm.h"
#include "ui/WaitCursor.h"

namespace ui {

struct TWindowsInstallation::TState {
    TMessageBoxHost MessageBox;
    TWaitCursor Cursor;
    server::IKeyPassPromptPtr PreviousPrompt;
};

TWindowsInstallation::TWindowsInstallation() : FState(std::make_unique<TState>())
{
    support::SetMessageBoxHost(&FState->MessageBox);
    support::SetBusyCursor(&FState->Cursor);
    update::SetProgressWindowFactory([] { return std::make_unique<TProgForm>(); });
    FState->PreviousPrompt = server::GetKeyPassPrompt();
    server::SetKeyPassPrompt(std::make_shared<TKeyPassInputBox>());
}

TWindowsInstallation::~TWindowsInstallation()
{
    server::SetKeyPassPrompt(FState->PreviousPrompt);
    update::SetProgressWindowFactory({});
    support::SetBusyCursor(nullptr);
    support::SetMessageBoxHost(nullptr);
}

std::unique_ptr<TWindowsInstallation> InstallWindows() { return std::make_unique<TWindowsInstallation>(); }

} // namespace ui
