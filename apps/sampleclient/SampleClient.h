// The sample client: stands for the client's main executable
// ("MainController.exe") in the demo and the tests. It runs headless and
// shows no window.
//
// Arguments (switches as the updater reads them; every other argument is
// kept and travels on, as with the real client):
//   /UPDATE        hand an update over to the updater: the switch is
//                  dropped from the own list (so the restarted client does
//                  not update again), the engine parameters follow the
//                  effective update kind of the client's parameters (kind 1:
//                  the share folder Path; kind 4: the first reachable folder
//                  of ExPathes; otherwise none: the application server), and
//                  updater.exe is started beside this program through
//                  TUpdateEngine::StartUpdater in update mode; then the
//                  program ends.
//   /AFTERUPDATE   started again by the updater: the arguments are written,
//                  one per line (UTF-8), to the file named by the environment
//                  variable SAMPLECLIENT_RECORD, or else to
//                  "MainController.args" beside this program; then it ends.
// With neither it only checks that it is the single instance (another
// instance gets the activation message) and ends.
//
// Staying: when the environment variable SAMPLECLIENT_ACTIVATIONS names a
// file that exists, the program runs on as the client does (also after an
// update, once the arguments are written): a start that finds another
// instance sends it the activation message and ends; the single instance
// stays, listening for the activation message, and appends the line
// "ACTIVATED" to that file for each one it gets. It ends when the file is
// removed (looked at five times a second), or after ten minutes.
//
// Exit code: 0; 1 when the record cannot be written or the environment
// cannot be set up (the error on stderr); 2 when another instance runs but
// took no activation message.
#pragma once

#include <QStringList>

namespace sampleclient {

inline constexpr char RecordVariable[] = "SAMPLECLIENT_RECORD";
inline constexpr char ActivationsVariable[] = "SAMPLECLIENT_ACTIVATIONS";

// The engine parameters for the effective update kind (see above).
QString EngineParamsForUpdate();
// Writes the arguments to the record file; false when it cannot.
bool RecordArguments(const QStringList& arguments);

int Run();

} // namespace sampleclient
