/*
 * Keeps a per-window block count in a dynamic property. While any window is blocked, one
 * application-wide event filter swallows input and window-system close requests aimed at blocked
 * windows. DisableThreadWindows and RestoreThreadWindows work as pairs: each raises or lowers the
 * counts of the windows in its list. The filter is created when the first window goes from count 0
 * to 1, and deleted when the number of blocked windows falls back to zero. A press on a blocked
 * window flashes, raises and activates the innermost usable soft-modal form from the stack kept by
 * Push/PopSoftModalForm, or else the active window.
 */
#include "ui/WindowBlocker.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace ui {

namespace {

// A window without this property, or with an invalid value, counts as 0; RestoreThreadWindows
// removes the property rather than storing 0.
const char* const CountProperty = "UpdateCount";

// Function-local static stack, most recent form last; QPointer turns a destroyed form into null,
// which FormToFlash skips and PopSoftModalForm prunes.
QList<QPointer<QWidget>>& SoftModalForms()
{
    static QList<QPointer<QWidget>> forms;
    return forms;
}

TFlashHook& FlashHook()
{
    static TFlashHook hook;
    return hook;
}

// Scans from the most recently pushed form down, skipping null, hidden and blocked ones. For
// example, with [A, B] and B hidden it returns A. Null when nothing fits; the press is then
// swallowed without a flash.
QWidget* FormToFlash()
{
    auto& forms = SoftModalForms();
    for (qsizetype i = forms.size() - 1; i >= 0; --i) {
        if (forms.at(i) && forms.at(i)->isVisible() && BlockCount(forms.at(i)) == 0)
            return forms.at(i);
    }
    QWidget* active = QApplication::activeWindow();
    return active && BlockCount(active) == 0 ? active : nullptr;
}

class TBlockFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the events of every object in the application; non-widgets pass
        // untouched.
        if (!watched->isWidgetType())
            return false;
        // Events for child widgets are judged by the block count of their top-level window.
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if (BlockCount(window) == 0)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            // Only the start of a press or touch flashes; the event is swallowed whether or not a
            // form was found.
            if (QWidget* form = FormToFlash()) {
                if (FlashHook())
                    FlashHook()(form);
                else
                    FlashActiveForm(form);
                form->raise();
                form->activateWindow();
            }
            return true;
        // Releases, wheel, keys and context menus are swallowed too, so no widget of a blocked
        // window sees the second half of an interaction whose press was eaten.
        case QEvent::MouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TabletRelease:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::ShortcutOverride:
            // Taken by the widget: no shortcut of the blocked window fires,
            // and the key press that follows is swallowed above.
            event->accept();
            return true;
        // Spontaneous closes come from the window system, such as the caption's close button, and
        // are refused; a close() called from code is not spontaneous and passes.
        case QEvent::Close:
            if (event->spontaneous()) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
};

// Counts windows whose block count is nonzero, not blockers; it changes only when a window's count
// moves between 0 and 1.
int& BlockedTotal()
{
    static int total = 0;
    return total;
}

TBlockFilter*& Filter()
{
    static TBlockFilter* filter = nullptr;
    return filter;
}

void AddBlocked()
{
    // Post-increment compares the old total, so the filter is installed on the step from 0 to 1.
    if (BlockedTotal()++ == 0 && !Filter()) {
        Filter() = new TBlockFilter;
        qApp->installEventFilter(Filter());
    }
}

void RemoveBlocked()
{
    // Pre-decrement: the filter goes when the last blocked window is released.
    if (--BlockedTotal() == 0 && Filter()) {
        qApp->removeEventFilter(Filter());
        delete Filter();
        Filter() = nullptr;
    }
}

} // namespace

int BlockCount(const QWidget* window)
{
    if (!window)
        return 0;
    const QVariant count = window->property(CountProperty);
    return count.isValid() ? count.toInt() : 0;
}

TWindowList DisableThreadWindows(const QWidget* except)
{
    TWindowList list;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window == except || !window->isVisible())
            continue;
        const Qt::WindowType type = window->windowType();
        // Popups, tooltips, the desktop and splash screens are neither counted nor blocked.
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
            continue;
        list.prepend(window);
        const int count = BlockCount(window);
        // A window already held by one blocker goes from 1 to 2, and AddBlocked is not called
        // again.
        window->setProperty(CountProperty, count + 1);
        if (count == 0)
            AddBlocked();
    }
    return list;
}

void RestoreThreadWindows(TWindowList& list)
{
    for (const QPointer<QWidget>& window : list) {
        if (!window)
            continue;
        const int count = BlockCount(window);
        // A window no longer carrying the property is not lowered again.
        if (count <= 0)
            continue;
        if (count == 1) {
            window->setProperty(CountProperty, QVariant());
            RemoveBlocked();
        } else {
            window->setProperty(CountProperty, count - 1);
        }
    }
    list.clear();
}

void PushSoftModalForm(QWidget* form) { SoftModalForms().append(form); }

void PopSoftModalForm(QWidget* form)
{
    auto& forms = SoftModalForms();
    // Removes every entry for the form, and any destroyed forms, wherever they sit in the stack.
    forms.removeIf([form](const QPointer<QWidget>& f) { return !f || f == form; });
}

void FlashActiveForm(QWidget* form)
{
    // Four flashes of 75 ms.
    QApplication::alert(form, 4 * 75);
    QApplication::beep();
}

TFlashHook SetFlashHook(TFlashHook hook)
{
    // The previous hook is moved out first; an empty hook makes the filter fall back to
    // FlashActiveForm.
    TFlashHook previous = std::move(FlashHook());
    FlashHook() = std::move(hook);
    return previous;
}

} // namespace ui
