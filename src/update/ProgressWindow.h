// IProgressWindow: the small progress window of waits and updates
// (TProgForm): a caption, a status label and a progress bar running from 0
// to Max in steps of one. SetStatus advances the bar by one step, shows the
// text and pumps pending window messages so the window stays responsive.
//
// IProgressWindowFactory makes them. The GUI installs its factory in
// ProgressWindowFactoryHook() (see platform/Hook.h); the default factory
// gives null and engines run without a window. The caller owns the window
// it creates. Main thread only.
#pragma once

#include "platform/Hook.h"

#include <QString>

#include <memory>

namespace update {

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;

    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetMax(int max) = 0;
    virtual int Max() const = 0;
    virtual int Position() const = 0;
    // Advances the bar by one step, shows the text, pumps messages.
    virtual void SetStatus(const QString& text) = 0;
    // Shows the window and paints it at once.
    virtual void Show() = 0;
    virtual void Close() = 0;
};

class IProgressWindowFactory {
public:
    virtual ~IProgressWindowFactory() = default;
    // A new window, or null when there is none to show.
    virtual std::unique_ptr<IProgressWindow> Create() = 0;
};

platform::THook<IProgressWindowFactory>& ProgressWindowFactoryHook();
// A new window from the current factory, or null.
inline std::unique_ptr<IProgressWindow> CreateProgressWindow() { return ProgressWindowFactoryHook().Get().Create(); }

} // namespace update
