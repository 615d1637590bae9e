// ISleeper: how the main thread waits a fixed time between retries. The
// process-wide sleeper (SleeperHook(), see platform/Hook.h) defaults to a
// real sleep of the calling thread; a test installs one that records the
// waits instead. Called on the main thread, and by the job poller on its
// pool thread between status queries: the default is safe on any thread, and
// an installed sleeper must be too.
//
// SleepUnlessWoken is the poller's wait that a cancel or the end of the
// process cuts short: the default sleeper waits on the signal; a sleeper
// that only implements Sleep sleeps as usual unless the signal was already
// woken.
#pragma once

#include "platform/Hook.h"
#include "support/WakeSignal.h"

namespace support {

class ISleeper {
public:
    virtual ~ISleeper() = default;
    virtual void Sleep(int milliseconds) = 0;
    // false when the signal was woken (the wait may then have ended early).
    virtual bool SleepUnlessWoken(int milliseconds, TWakeSignal& wake)
    {
        if (wake.Woken())
            return false;
        Sleep(milliseconds);
        return !wake.Woken();
    }
};

platform::THook<ISleeper>& SleeperHook();
// The current sleeper.
inline ISleeper& Sleeper() { return SleeperHook().Get(); }

} // namespace support
