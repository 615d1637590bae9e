// Keeps the process-wide stall limit (server/StallLimit.h) of before and
// puts it back when the object goes, whatever the test set meanwhile.
// Tests only.
#pragma once

#include "server/StallLimit.h"

namespace testkit {

class TScopedStallLimit {
public:
    TScopedStallLimit() = default;
    ~TScopedStallLimit() { server::SetStallLimitMs(FSaved); }
    TScopedStallLimit(const TScopedStallLimit&) = delete;
    TScopedStallLimit& operator=(const TScopedStallLimit&) = delete;

private:
    const int64_t FSaved = server::StallLimitMs();
};

} // namespace testkit
