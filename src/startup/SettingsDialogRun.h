// RunSettingsDialog: the settings dialog as the application's main window,
// with the message loop running until the dialog closes; gives the run's
// exit code (StartRoutine.h).
//
// OK runs one interactive update (RunUpdateController(true)). In settings
// mode an error it raises keeps the dialog open (the controller has
// reported it); in update mode the controller reports the failure and
// starts the client again itself, the dialog closes, and the run ends with
// ExitUpdateFailed. A dialog closed without a failed update gives
// ExitSuccess. When the user's session ends the dialog's run ends too.
//
// Unattended runs (no QApplication, or unattended as the caller decided)
// open no dialog: "Settings dialog needed, but no person can be reached in
// this run" goes to the boot log and stderr and the answer is
// ExitNeedsUser.
//
// Needs the process-wide updater parameters. Main thread only.
#pragma once

namespace startup {

int RunSettingsDialog(bool unattended);

} // namespace startup
