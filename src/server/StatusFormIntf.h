// IStatusForm: the status window of a server task that runs as a job — a
// caption line, an info line, a progress bar (a position, or an endless
// marquee when the amount of work is unknown) and up to two buttons,
// "Скрыть" (let the job go on in the background) and "Отмена" (cancel it).
//
// The server layer never touches a window: it gets the interface from
// CreateStatusForm and drives it. The window itself is ui::TStatusForm
// (ui/StatusForm.h); the window side installs an IStatusFormFactory
// (ui/StatusFormAdapter.h) at start-up; until then, and in every headless run, the
// default factory makes a status form that writes the caption and the
// show/close events to the boot log, keeps the values it is given, and whose
// ShowModal returns at once with StatusHideResult (1, go on in the
// background) — it never blocks.
//
// Ownership: a form lives as long as its last reference (the job's closure
// keeps it); dropping the last one closes it. The factory is owned by its
// installer, who restores the default (nullptr) before destroying it.
// Main thread only.
#pragma once

#include "platform/Hook.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace server {

// Flags of CreateStatusForm: which buttons are shown.
inline constexpr int32_t StatusFlagCancel = 1; // "Отмена"
inline constexpr int32_t StatusFlagHide = 2; // "Скрыть"

// Modal results of ShowModal.
inline constexpr int32_t StatusHideResult = 1; // "Скрыть": go on in the background
inline constexpr int32_t StatusCancelResult = 2; // "Отмена" or Esc: cancel the job
inline constexpr int32_t StatusCloseResult = 8; // ended by Close

class IStatusForm {
public:
    virtual ~IStatusForm() = default;

    virtual QString GetCaption() = 0;
    virtual void SetCaption(const QString& value) = 0;
    virtual QString GetInfo() = 0;
    virtual void SetInfo(const QString& value) = 0;
    // true: the bar shows a position; false: a marquee.
    virtual bool GetProgressMode() = 0;
    virtual void SetProgressMode(bool value) = 0;
    virtual int32_t GetProgressMax() = 0;
    virtual void SetProgressMax(int32_t value) = 0;
    virtual int32_t GetProgressPosition() = 0;
    virtual void SetProgressPosition(int32_t value) = 0;
    // Shows the form modally and returns how it was closed (1, 2 or 8).
    virtual int32_t ShowModal() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Ends a running ShowModal with 8; otherwise hides the form.
    virtual void Close() = 0;
    // Soft-modal: the program's other windows refuse activation while the
    // program's own message loop keeps running.
    virtual void setModal() = 0;
    // Soft-modal off (only after setModal), then Close.
    virtual void unsetModal() = 0;
};

using IStatusFormPtr = std::shared_ptr<IStatusForm>;

class IStatusFormFactory {
public:
    virtual ~IStatusFormFactory() = default;
    // A new, hidden form with the buttons of flags.
    virtual IStatusFormPtr Create(int32_t flags) = 0;
};

// The process-wide hook (platform/Hook.h); its default is the headless one.
platform::THook<IStatusFormFactory>& StatusFormFactoryHook();
// The current one.
inline IStatusFormFactory& StatusFormFactory() { return StatusFormFactoryHook().Get(); }

// A new status form from the installed factory.
IStatusFormPtr CreateStatusForm(int32_t flags);

} // namespace server
