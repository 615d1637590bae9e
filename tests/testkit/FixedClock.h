// A clock that always reads the time it was given, installed as the
// process-wide clock for the object's lifetime (main thread, tests only).
#pragma once

#include "support/DateTime.h"

namespace testkit {

class FixedClock final : public support::IClock {
public:
    explicit FixedClock(support::DateTime now) : FNow(now) {}
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    support::DateTime Now() const override { return FNow; }
    void Set(support::DateTime now) { FNow = now; }

private:
    support::DateTime FNow;
    platform::TScopedHook<support::IClock> FInstalled{support::ClockHook(), this};
};

} // namespace testkit
