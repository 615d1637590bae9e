// Unattended runs: no window can reach a person when the process has no
// interactive desktop (platform::HasInteractiveDesktop), runs on Qt's
// offscreen or minimal platform (QT_QPA_PLATFORM), or is pointed at a
// display server that cannot be reached (platform::DisplayServer.h: asked
// before any window object exists, since the window system's library ends
// a process that cannot connect). Such a run shows no window and waits for
// no one: message boxes are written to the boot log ("Message box: " +
// text) and to stderr and answered with the box's default button
// (TUnattendedMessageBoxHost), and where a person would be asked, the run
// ends with a failure exit code instead.
//
// Attendance connects to the display server once per call (and closes the
// connection): the start routine asks once and keeps the answer.
//
// Main thread only.
#pragma once

#include "support/MessageBox.h"

namespace startup {

enum class TAttendance {
    Attended, // a person can see the windows
    WindowlessPlatform, // QT_QPA_PLATFORM offscreen or minimal
    NoDesktop, // no interactive desktop at all
    DisplayUnreachable, // a display is named, but it cannot be reached
};

TAttendance Attendance();
bool IsUnattended();

class TUnattendedMessageBoxHost final : public support::IMessageBoxHost {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int flags) override;
};

} // namespace startup
