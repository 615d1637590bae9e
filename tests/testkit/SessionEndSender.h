// Tells a running process that the user's session ends, the way the system
// tells it at logout or shutdown, so that the process's session end watcher
// (platform/SessionEnd.h) reports it. False when the notice could not be
// sent. Tests only; any thread.
#pragma once

#include <QtGlobal>

namespace testkit {

bool SendSessionEnd(qint64 processId);

} // namespace testkit
