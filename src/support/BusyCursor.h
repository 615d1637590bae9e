// IBusyCursor: the busy cursor shown while a slow operation runs on the main
// thread (e.g. probing share folders that may not answer at once). The
// process-wide one defaults to showing nothing (no windows in the core
// library); the GUI installs one that sets the application's cursor.
// TBusyCursorScope shows it for the lifetime of a scope, also when the scope
// is left by an exception; scopes may nest.
// Main thread only. The installer keeps ownership of an installed cursor and
// must reinstall the default (nullptr) before destroying it.
#pragma once

namespace support {

class IBusyCursor {
public:
    virtual ~IBusyCursor() = default;
    virtual void Show() = 0;
    // Undoes one Show.
    virtual void Restore() = 0;
};

IBusyCursor& BusyCursor();
// nullptr restores the default.
void SetBusyCursor(IBusyCursor* cursor);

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
