/*
 * Waits in steps for the process named by "/ROOTPROCESS", showing a progress window when a factory
 * gives one. TCloseWindow closes that window on every way out, including the session-end abort and
 * the final exception.
 */
#include "startup/RootProcess.h"

#include "platform/PlatformErrors.h"
#include "platform/Process.h"
#include "startup/SingleInstance.h"
#include "support/CmdLineSwitches.h"
#include "update/ProgressWindow.h"

#include <memory>

namespace startup {

namespace {

// This is declared after the window's owner, so it is destroyed first and Close runs while the
// window still exists.
struct TCloseWindow {
    update::IProgressWindow* Window;
    ~TCloseWindow()
    {
        if (Window)
            Window->Close();
    }
};

} // namespace

void WaitForRootProcess()
{
    const int pid = errors::TextToInt(support::GetSwitchValue(QStringLiteral("/ROOTPROCESS"), QStringLiteral("0")));
    if (pid == 0)
        return;
    const std::unique_ptr<platform::TProcessHandle> process = platform::TProcessHandle::Open(pid);
    if (!process)
        return;

    const QString status = QStringLiteral("Ожидание завершения клиента");
    const std::unique_ptr<update::IProgressWindow> window = update::CreateProgressWindow();
    const TCloseWindow closeWindow{window.get()};
    if (window) {
        window->SetCaption(QStringLiteral("Обновление файлов программы"));
        window->SetStatusText(status);
        window->SetMax(RootProcessWaitSteps);
        window->Show();
    }

    using TWaitResult = platform::TProcessHandle::TWaitResult;
    TWaitResult result;
    int steps = 0;
    // Each step waits up to RootProcessWaitStepMs. The loop ends on Ended, on any result other
    // than Timeout (a failed wait), or after 100 steps, about 100 s.
    do {
        result = process->Wait(RootProcessWaitStepMs);
        ++steps;
        if (window)
            window->SetStatus(status);
        // A session end here raises the silent abort in the middle of the wait.
        CheckSessionEnd();
    } while (result == TWaitResult::Timeout && steps < RootProcessWaitSteps);

    if (result != TWaitResult::Ended)
        throw errors::Exception(QStringLiteral("Не дождались завершения родительского процесса"));
}

} // namespace startup
