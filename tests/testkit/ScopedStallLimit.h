// Keeps the process-wide stall limit (server/StallLimit.h) of before and
// puts it back when the object goes, whatever the test set meanwhile.
// Tests only.
#pragma once

#include "server/StallLimit.h"

namespace testkit {

class ScopedStallLimit {
public:
    ScopedStallLimit() = default;
    ~ScopedStallLimit() { server::SetStallLimitMs(FSaved); }
    ScopedStallLimit(const ScopedStallLimit&) = delete;
    ScopedStallLimit& operator=(const ScopedStallLimit&) = delete;

private:
    const int64_t FSaved = server::StallLimitMs();
};

} // namespace testkit
