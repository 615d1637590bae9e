// StartClientEnvironment: the environment of a client-side process, set up
// once during start-up on the main thread, in this order: the shutdown
// callback, the connection ini file name, the client's COM libraries
// (server/ClientLibraries.h; not in the updater itself), instance prefix /
// registry name / versioned registry root / log prefix, the instance
// identity with its activation message and session-end watch, the global
// updater parameters (read under the registry root, so after it), the fixed
// formats.
//
// AMainExePath: the client's main executable (the updater passes its own
// folder, a backslash and MainExeName). AOnShutdown may be empty; it is
// called when the user's session ends. Registry errors raise
// platform::ERegistryError. DoneClientEnvironment frees what this set up
// (module shutdown).
#pragma once

#include <QString>

#include <functional>

namespace startup {

void StartClientEnvironment(const QString& AMainExePath, std::function<void()> AOnShutdown = {});
void DoneClientEnvironment();

// The updater's own folder, a backslash and MainExeName (engine form).
QString UpdaterMainExePath();

} // namespace startup
