// The system's message icons (warning, error, information, question) as the
// current style draws them, and the system sound that goes with a message.
// Main (GUI) thread only.
#pragma once

#include "ui/StandardBox.h"

#include <QPixmap>

class QWidget;

namespace ui {

// The icon at `size` × `size` device-independent pixels for `widget`'s
// screen; a null pixmap for TBoxIcon::None.
QPixmap SystemIconPixmap(TBoxIcon icon, int size, const QWidget* widget = nullptr);
// The system sound of a message of this kind (none for TBoxIcon::None).
void PlayMessageSound(TBoxIcon icon);

} // namespace ui
