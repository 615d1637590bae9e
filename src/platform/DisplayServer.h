// The display server a window of this process would be shown on, and
// whether it can be reached now: a process pointed at a display that is not
// there (an X server that ended, a name copied from another session) must
// learn so before it makes any window, since the window system's library
// ends the process when it cannot connect.
//
// DisplayServerReachable: true when the display this process is pointed at
// accepts a connection (the connection is closed again at once); false when
// none is named or it refuses. DisplayServerName: the name the process is
// pointed at, for the boot log (empty when none).
//
// Thread: any. Raises nothing.
#pragma once

#include <QString>

namespace platform {

bool DisplayServerReachable();
QString DisplayServerName();

} // namespace platform
