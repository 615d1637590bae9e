// Starts a test from the initial process-wide settings
// (support::ResetProcessSettings) and restores them when the object goes
// out of scope, whatever the test changed. Main thread only, tests only.
#pragma once

#include "support/ProcessSettings.h"

namespace testkit {

class TScopedProcessSettings {
public:
    TScopedProcessSettings() { support::ResetProcessSettings(); }
    ~TScopedProcessSettings() { support::ResetProcessSettings(); }
    TScopedProcessSettings(const TScopedProcessSettings&) = delete;
    TScopedProcessSettings& operator=(const TScopedProcessSettings&) = delete;
};

} // namespace testkit
