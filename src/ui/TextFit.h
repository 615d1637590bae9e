// Fitting text into a label: ElideWrapped wraps the text at `width` (at
// blanks, and anywhere inside a word that is wider than a line) and, when it
// needs more than `maxLines` lines, cuts it at the end of the last line with
// an ellipsis. Returns the text unchanged when it fits. Pure, GUI thread
// (font metrics).
#pragma once

#include <QFont>
#include <QString>

namespace ui {

QString ElideWrapped(const QString& text, const QFont& font, int width, int maxLines);

} // namespace ui
