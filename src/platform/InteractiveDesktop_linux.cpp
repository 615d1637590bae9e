// Linux: a process reaches the user's desktop through its display server,
// which it finds by DISPLAY (X11) or WAYLAND_DISPLAY (Wayland); with
// neither set (a service, a cron job, an ssh session) no window can be
// seen.
#include "platform/InteractiveDesktop.h"

#include "platform/Folders.h"

namespace platform {

bool HasInteractiveDesktop()
{
    return !GetEnv(QStringLiteral("DISPLAY")).isEmpty() || !GetEnv(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

} // namespace platform
