// The process-wide updater parameters for the lifetime of the object:
// settings::TUpdaterParams::Init on construction (it reads the registry
// under the current RegRoot, so make the registry first) and Done at the
// end. Main thread only, tests only.
#pragma once

#include "settings/UpdaterParams.h"

namespace testkit {

class TScopedUpdaterParams {
public:
    TScopedUpdaterParams() { settings::TUpdaterParams::Init(); }
    ~TScopedUpdaterParams() { settings::TUpdaterParams::Done(); }
    TScopedUpdaterParams(const TScopedUpdaterParams&) = delete;
    TScopedUpdaterParams& operator=(const TScopedUpdaterParams&) = delete;
};

} // namespace testkit
