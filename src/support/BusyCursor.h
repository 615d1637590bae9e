// IBusyCursor: the busy cursor shown while a slow operation runs on the main
// thread (e.g. probing share folders that may not answer at once). The
// process-wide one (BusyCursorHook(), see platform/Hook.h) defaults to
// showing nothing (no windows in the core library); the GUI installs one
// that sets the application's cursor.
// TBusyCursorScope shows it for the lifetime of a scope, also when the scope
// is left by an exception; scopes may nest. Main thread only.
#pragma once

#include "platform/Hook.h"

namespace support {

class IBusyCursor {
public:
    virtual ~IBusyCursor() = default;
    virtual void Show() = 0;
    // Undoes one Show.
    virtual void Restore() = 0;
};

platform::THook<IBusyCursor>& BusyCursorHook();
// The current busy cursor.
inline IBusyCursor& BusyCursor() { return BusyCursorHook().Get(); }

class TBusyCursorScope {
public:
    TBusyCursorScope() : FCursor(BusyCursor()) { FCursor.Show(); }
    ~TBusyCursorScope() { FCursor.Restore(); }
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

private:
    IBusyCursor& FCursor;
};

} // namespace support
