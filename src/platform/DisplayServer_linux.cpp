// Linux: the X server named by DISPLAY, which Qt's xcb platform connects to
// (the only windowing platform of this build unless QT_QPA_PLATFORM names
// another). The probe is one connection through libxcb, closed at once. A
// process told to use the Wayland platform is taken at its word when
// WAYLAND_DISPLAY is set; a Wayland session without DISPLAY has no X
// server to reach.
#include "platform/DisplayServer.h"

#include "platform/Folders.h"

#include <xcb/xcb.h>

namespace platform {

namespace {

bool WaylandPlatformChosen() { return GetEnv(QStringLiteral("QT_QPA_PLATFORM")).startsWith(QLatin1String("wayland")); }

} // namespace

bool DisplayServerReachable()
{
    if (WaylandPlatformChosen())
        return !GetEnv(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const QString display = GetEnv(QStringLiteral("DISPLAY"));
    if (display.isEmpty())
        return false;
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect never gives null: a failed connection is an error object
    // that still has to be released.
    const bool reachable = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return reachable;
}

QString DisplayServerName()
{
    if (WaylandPlatformChosen())
        return QStringLiteral("WAYLAND_DISPLAY=") + GetEnv(QStringLiteral("WAYLAND_DISPLAY"));
    return QStringLiteral("DISPLAY=") + GetEnv(QStringLiteral("DISPLAY"));
}

} // namespace platform
