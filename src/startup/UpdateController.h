// RunUpdateController: one update run. Called by the start routine in update
// mode (interactive false) and by the settings dialog's OK command
// (interactive true).
//
// In order: "Controller stopping..." to the boot log; the wait for the root
// process; in update mode a non-empty "/UPDATEKIND" value is stored as the
// update kind (a non-number fails the run); the effective kind k picks the
// source: 1 the parameter Path, 4 the value of "/UPDATESHAREPATH" or, only
// outside update mode, the first reachable folder of ExPathes; anything else,
// or an empty folder, the application server. "Update kind: " + k is
// written; the engine is begun, its required resources except "UPDATER"
// (exact name, first occurrence) are updated, and the engine is ended on
// every path. An interactive run reports success in a message box.
//
// Errors: the text "Ошибка в процессе обновления. \n\rТекст ошибки: " + the
// error's text goes to the boot log and a message box (error icon). In
// update mode the client is then restarted (as after a success) and the
// function returns false; otherwise the error is raised again. When the
// user's session ends during the run the silent abort passes through
// without message or restart.
//
// Returns true when the update succeeded. Main thread only.
#pragma once

namespace startup {

bool RunUpdateController(bool AInteractive);

} // namespace startup
