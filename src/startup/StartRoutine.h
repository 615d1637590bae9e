// Start: the whole body of the updater program (its entry calls it once).
//
// In order: the boot log folder; the updater mutex "Tesmar Soft Mutex:
// updater" (a second updater ends here, silently; when the mutex cannot be
// made at all, because the folder of the named objects is not this user's
// private one, the run cannot start: the boot log says so and the run ends
// with ExitLockFolderUnusable); the client folder's lock
// (ClientFolderLock.h: an updater of another session or user working on the
// same folder holds it; this one then writes why to the boot log and ends
// with ExitAlreadyRunning); the application object
// (made by the caller's factory, so a second updater never opens a display)
// and its title "Обновление клиентской части"; a commit interrupted
// earlier finished or undone (only while holding the folder's lock, and
// after waiting for the root process when there is one to recover); the
// client environment; the
// line "Updater is starting.." (then, when a display is named but cannot be
// reached, "Display <name> cannot be reached: the run goes on unattended",
// also on stderr); the working copy of "servintf.dll"; the
// connection ini file, whose absence ends the run with ENError
// "Не найден файл параметров \"<file>\"" (logged); the global session
// initialised, opened anonymously and the server's update parameters read
// (a failure shows "Не удалось подключиться к серверу приложения." + "\r\r" +
// the message and turns to the settings dialog); progress windows allowed;
// then the run mode: with "/UPDATEMODE" the update controller runs at once,
// otherwise (or when the controller raised) the settings dialog runs the
// message loop until it closes; "Updater finished"; the session closed
// ("Connection closing...", "Connection close: ok"); the working copy
// removed; the environment, the instance watch, the folder's lock and the
// mutex released. Each
// of these releases runs on every exit path.
//
// In update mode the client handed the update over and ended: every run
// started with "/UPDATEMODE" ends by starting it again (RestartClient), once
// the error, if any, was shown or logged - after a failed start (missing ini
// file, unusable named-object folder), an unreachable server, a dialog that
// closed - unless the controller did so already, the user's session is
// ending, or another updater runs (this one then leaves the client alone).
//
// Whether a person can be reached (Unattended.h) is decided once, before
// the application object is made; the caller's factory is told, so that an
// unattended run never opens a display. With a person to see them (and a
// QApplication), the windows of the ui
// layer stand behind the message box, progress, status and dialog
// interfaces for the run. Unattended runs (see Unattended.h) show no
// window: message boxes go to the boot log and stderr, and where the
// settings dialog would open the run ends with ExitNeedsUser. An error that leaves the routine (missing ini file,
// registry failure) is shown as a message box (so, unattended, on stderr)
// and gives ExitStartFailed.
//
// Main thread only.
#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace startup {

// Exit codes of the updater.
inline constexpr int ExitSuccess = 0; // the update succeeded, or the dialog closed normally
inline constexpr int ExitUpdateFailed = 1; // the update failed (the client was restarted in update mode)
inline constexpr int ExitStartFailed = 2; // the run could not start (missing ini file, ...)
inline constexpr int ExitNeedsUser = 3; // the settings dialog was needed and no person can be reached
inline constexpr int ExitSessionEnded = 4; // the user's session ended during the run
inline constexpr int ExitAlreadyRunning = 5; // another updater runs (this user's: silently; on this folder: logged)
inline constexpr int ExitLockFolderUnusable = 6; // the folder of the updater's mutex cannot be used (logged)

// Makes the application object: a QCoreApplication when unattended (no
// display is opened), otherwise a QApplication.
using TApplicationFactory = std::function<std::unique_ptr<QCoreApplication>(bool unattended)>;

int Start(const TApplicationFactory& createApplication);

} // namespace startup
