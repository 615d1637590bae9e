// The clipboard as the copy commands of the dialogs use it.
//
// SetClipboardText puts the text on the system clipboard as plain text; the
// text is stored as Unicode (UTF-8 for other programs that read it), so
// Russian text needs no locale mark here. Main (GUI) thread only; does
// nothing without a GUI application object.
#pragma once

#include <QString>

namespace ui {

void SetClipboardText(const QString& text);
QString ClipboardText();

} // namespace ui
