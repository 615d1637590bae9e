// Soft-modal blocking of top-level windows: the rest of the user interface
// refuses input while a status window runs on the program's own event loop.
//
// DisableThreadWindows blocks every visible top-level window of the
// application except `except` and returns the list it blocked. A blocked
// window carries the property "UpdateCount" (how many blockers hold it);
// blocking it again only raises the count. While any window is blocked, an
// application-wide event filter swallows mouse, wheel, key and context-menu
// input and close requests from the window system aimed at blocked windows;
// a click on one flashes the active soft-modal form (QApplication::alert) and
// beeps, and the blocked window is not activated.
// RestoreThreadWindows lowers the count of every window of the list that
// still exists and removes the property at zero; the list is cleared.
//
// Soft-modal forms register themselves (PushSoftModalForm/PopSoftModalForm)
// so that a blocked click flashes the innermost one. The flash can be
// replaced (SetFlashHook) so that tests see it. Main (GUI) thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

using TWindowList = QList<QPointer<QWidget>>;

TWindowList DisableThreadWindows(const QWidget* except);
void RestoreThreadWindows(TWindowList& list);
// How many blockers hold the window (0: not blocked).
int BlockCount(const QWidget* window);

void PushSoftModalForm(QWidget* form);
void PopSoftModalForm(QWidget* form);

// Flashes the form's caption a few times, then plays the system beep.
void FlashActiveForm(QWidget* form);
using TFlashHook = std::function<void(QWidget*)>;
// Replaces FlashActiveForm for blocked clicks; returns the previous hook
// (an empty hook means FlashActiveForm).
TFlashHook SetFlashHook(TFlashHook hook);

} // namespace ui
