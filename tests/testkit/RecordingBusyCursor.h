// Records how often the busy cursor is shown and how many times it is still
// shown. Installed for the lifetime of the object. Main thread only.
#pragma once

#include "support/BusyCursor.h"

namespace testkit {

class TRecordingBusyCursor final : public support::IBusyCursor {
public:
    void Show() override
    {
        ++Shown;
        ++Depth;
    }
    void Restore() override { --Depth; }

    int Shown = 0;
    int Depth = 0; // shows not yet restored

private:
    platform::TScopedHook<support::IBusyCursor> FInstalled{support::BusyCursorHook(), this};
};

} // namespace testkit
