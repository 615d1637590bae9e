// The dialogs' Ctrl+C handling for their memos: the copy shortcut copies the
// whole dialog even when a memo has a selection. Called from a dialog's event
// filter installed on its memos. Main (GUI) thread only; raises whatever
// copy raises.
#pragma once

#include <QEvent>

#include <functional>

namespace ui {

// True when the event is the copy shortcut (its override or its key press)
// and has been taken: the memo never sees it, and copy runs on the key press.
// False for every other event, which the filter then passes on.
bool FilterCopyShortcut(QEvent* event, const std::function<void()>& copy);

} // namespace ui
