/*
 * Shows the settings dialog as the main window and runs the event loop until it closes. The form's
 * callback runs one interactive update and records a failure in failed. The dialog's finished
 * signal quits the loop. TMainFormRegistration makes the form the main form only for the length of
 * this call.
 */
#include "startup/SettingsDialogRun.h"

#include "startup/SingleInstance.h"
#include "startup/StartRoutine.h"
#include "startup/UpdateController.h"
#include "support/BootLog.h"
#include "ui/MainForm.h"
#include "ui/SettingsForm.h"

#include <QApplication>

#include <cstdio>

namespace startup {

namespace {

int NoPersonForDialog()
{
    support::WriteBootLog(QStringLiteral("Settings dialog needed, but no person can be reached in this run"));
    std::fputs("Settings dialog needed, but no person can be reached in this run\n", stderr);
    return ExitNeedsUser;
}

struct TMainFormRegistration {
    explicit TMainFormRegistration(QWidget* form) { ui::SetMainForm(form); }
    ~TMainFormRegistration() { ui::SetMainForm(nullptr); }
    TMainFormRegistration(const TMainFormRegistration&) = delete;
    TMainFormRegistration& operator=(const TMainFormRegistration&) = delete;
};

} // namespace

int RunSettingsDialog(bool unattended)
{
    // The cast fails for a plain QCoreApplication, which has no widgets, so no dialog can be
    // shown.
    if (unattended || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return NoPersonForDialog();
    support::WriteBootLog(QStringLiteral("Settings dialog"));
    bool failed = false;
    ui::TMainForm form([&failed] {
        try {
            // False only in update mode, where the controller does not raise.
            failed = !RunUpdateController(true);
        } catch (...) {
            // After a session end the error is swallowed, because the loop is ending anyway.
            // Otherwise it reaches the form, so the dialog stays open.
            if (!SessionEnded())
                throw;
        }
    });
    const TMainFormRegistration registration(&form);
    // The connection is queued, so quit is posted to the running loop instead of being called
    // inside the signal's emission.
    QObject::connect(&form, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    QCoreApplication::exec();
    // Only a failed update started from the dialog sets failed; closing the dialog without one
    // gives ExitSuccess.
    return failed ? ExitUpdateFailed : ExitSuccess;
}

} // namespace startup
