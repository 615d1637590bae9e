// TMessageBoxHost: the program's message box (support::ShowMessageBox) as a
// real window: the standard box with the caption and text, the icon of the
// flags (error, question, warning, information) and their button set (OK,
// OK+Cancel, Abort+Retry+Ignore, Yes+No+Cancel, Yes+No, Retry+Cancel);
// returns the mb::IdOk... mb::IdNo number of the button pressed. Esc answers Cancel
// when the set has it, else No, Abort or the only button.
// Main (GUI) thread only.
#pragma once

#include "support/MessageBox.h"

namespace ui {

class TMessageBoxHost final : public support::IMessageBoxHost {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int flags) override;
};

} // namespace ui
