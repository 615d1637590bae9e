/*
 * Shows a progress window when one is wanted and allowed, and makes the global update transaction
 * for the client folder; the destructor undoes both, writing only through the engine's own window
 * slot.
 */
#include "update/UpdateFilesScope.h"

#include "support/ProcessSettings.h"
#include "update/UpdaterTransaction.h"

namespace update {

TUpdateFilesScope::TUpdateFilesScope(std::unique_ptr<IProgressWindow>& progress, bool wanted, std::optional<int> max,
                                     const QString& clientFolder)
    : FProgress(progress)
{
    if (support::ProgressWindowsAllowed() && wanted)
        FProgress = CreateProgressWindow();
    if (FProgress) {
        FProgress->SetCaption(QStringLiteral("Обновление файлов программы"));
        if (max)
            FProgress->SetMax(*max);
        FProgress->SetStatusText(QStringLiteral("Процесс обновления.."));
        FProgress->Show();
    }
    // Made last, so a window factory that throws leaves no transaction instance behind that the
    // destructor could never free.
    TUpdaterTransaction::GlobalInitInstance(clientFolder);
}

TUpdateFilesScope::~TUpdateFilesScope()
{
    TUpdaterTransaction::GlobalFreeInstance();
    if (FProgress) {
        FProgress->Close();
        // Clears the engine's own slot, so later FProgress checks see no window.
        FProgress.reset();
    }
}

} // namespace update
