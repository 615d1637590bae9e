// Windows: windows are drawn by the window station the process belongs to;
// it can be reached when it is the interactive one (InteractiveDesktop.h).
// No connection is made.
#include "platform/DisplayServer.h"

#include "platform/InteractiveDesktop.h"

namespace platform {

bool DisplayServerReachable() { return HasInteractiveDesktop(); }

QString DisplayServerName() { return QStringLiteral("WinSta0"); }

} // namespace platform
