// Line-break helpers for texts shown in the dialogs.
//
// NormalizeLineBreaks: a text that contains an LF gets every LF that is not
// preceded by a CR turned into CR LF; any other text is returned unchanged.
// DisplayText: the text as a text widget should get it: every CR LF, LF CR
// and lone CR becomes one LF, and long runs without a blank get invisible
// break opportunities after path separators (and every 40 characters when
// there is none), so that paths and identifiers wrap instead of being cut.
// Pure functions, any thread.
#pragma once

#include <QString>

namespace ui {

QString NormalizeLineBreaks(const QString& text);
QString DisplayText(const QString& text);
// Only the line-break part of DisplayText (for texts that are copied).
QString UnixLineBreaks(const QString& text);
// The text without the break opportunities DisplayText added.
QString WithoutDisplayBreaks(const QString& text);

} // namespace ui
