// Unattended runs: no window can reach a person when the process has no
// interactive desktop (platform::HasInteractiveDesktop) or runs on Qt's
// offscreen or minimal platform (QT_QPA_PLATFORM). Such a run shows no
// window and waits for no one: message boxes are written to the boot log
// ("Message box: " + text) and to stderr and answered with the box's
// default button (TUnattendedMessageBoxHost), and where a person would be
// asked, the run ends with a failure exit code instead.
//
// Main thread only.
#pragma once

#include "support/MessageBox.h"

namespace startup {

bool IsUnattended();

class TUnattendedMessageBoxHost final : public support::IMessageBoxHost {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int flags) override;
};

} // namespace startup
