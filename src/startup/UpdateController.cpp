/*
 * Runs one update: it waits for the root process, picks a share folder or the application server
 * from the update kind, updates every resource the engine names except the updater's own, and
 * always ends the engine. Errors become a logged message box, and in update mode the client is
 * restarted after a failure and after a success alike.
 */
#include "startup/UpdateController.h"

#include "errors/ENError.h"
#include "errors/ErrorText.h"
#include "platform/PlatformErrors.h"
#include "settings/UpdaterParams.h"
#include "startup/ClientRestart.h"
#include "startup/RootProcess.h"
#include "startup/ServerSteps.h"
#include "startup/SingleInstance.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "support/MessageBox.h"
#include "update/UpdateFromShare.h"

namespace startup {

namespace {

// Read on every call, with the switch name matched case-insensitively.
bool UpdateMode() { return support::HasSwitch(QStringLiteral("/UPDATEMODE")); }

void RunEngine(bool interactive)
{
    support::WriteBootLog(QStringLiteral("Controller stopping..."));
    WaitForRootProcess();

    settings::TUpdaterParams& params = settings::UpdaterParams();
    const QString kindText = support::GetSwitchValue(QStringLiteral("/UPDATEKIND"));
    // Only a non-interactive run takes the kind from the command line; the dialog's run keeps the
    // stored kind.
    if (!kindText.isEmpty() && !interactive)
        params.Set_UpdateKind(errors::TextToInt(kindText));

    const int kind = params.UpdateKind();
    QString sharePath;
    if (kind == 1) {
        sharePath = params.Path();
    } else if (kind == 4) {
        sharePath = support::GetSwitchValue(QStringLiteral("/UPDATESHAREPATH"));
        if (sharePath.isEmpty() && !UpdateMode())
            sharePath = update::TUpdateEngine::LookupPath(params.ExPathes(), false);
    }
    support::WriteBootLog(QStringLiteral("Update kind: ") + QString::number(kind));

    // An empty folder, from any kind other than 1 or 4 or from a blank setting, selects the server
    // engine.
    const update::TUpdateEnginePtr engine = sharePath.isEmpty()
        ? CreateServerEngine()
        : std::make_shared<update::TUpdateFromShare>(sharePath, kind == 4);
    engine->BeginUpdate();
    try {
        QStringList names = engine->GetResourceNames();
        names.removeOne(QStringLiteral("UPDATER"));
        engine->UpdateFiles(names);
    } catch (...) {
        // EndUpdate runs on the failure path as well, so the engine is never left begun.
        try {
            engine->EndUpdate();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    engine->EndUpdate();

    if (interactive)
        support::ShowMessageBox(QStringLiteral("Процесс обновления завершен"), support::mb::IconInformation);
}

} // namespace

bool RunUpdateController(bool AInteractive)
{
    // An abort is matched before the general handler, so in update mode it restarts the client
    // without showing any message.
    try {
        RunEngine(AInteractive);
    } catch (const errors::EAbort&) {
        // Already shown, cancelled, or the session is ending: no message.
        if (UpdateMode() && !SessionEnded()) {
            RestartClient();
            return false;
        }
        throw;
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Ошибка в процессе обновления. \n\rТекст ошибки: ")
            + errors::ErrorText(error);
        support::WriteBootLog(text);
        support::ShowMessageBox(text, support::mb::IconError);
        if (UpdateMode()) {
            RestartClient();
            return false;
        }
        throw;
    }
    if (UpdateMode())
        RestartClient();
    return true;
}

} // namespace startup
