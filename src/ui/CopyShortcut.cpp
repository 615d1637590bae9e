/*
 * Swallows the copy shortcut in an event filter and calls copy once per press.
 */
#include "ui/CopyShortcut.h"

#include <QKeyEvent>

namespace ui {

bool FilterCopyShortcut(QEvent* event, const std::function<void()>& copy)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Copy))
        return false;
    event->ignore();
    // copy runs only on KeyPress, not on the override that comes before it.
    if (event->type() == QEvent::KeyPress)
        copy();
    return true;
}

} // namespace ui
