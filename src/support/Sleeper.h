// ISleeper: how the main thread waits a fixed time between retries. The
// process-wide sleeper (SleeperHook(), see platform/Hook.h) defaults to a
// real sleep of the calling thread; a test installs one that records the
// waits instead. Called on the main thread, and by the job poller on its
// pool thread between status queries: the default is safe on any thread, and
// an installed sleeper must be too.
#pragma once

#include "platform/Hook.h"

namespace support {

class ISleeper {
public:
    virtual ~ISleeper() = default;
    virtual void Sleep(int milliseconds) = 0;
};

platform::THook<ISleeper>& SleeperHook();
// The current sleeper.
inline ISleeper& Sleeper() { return SleeperHook().Get(); }

} // namespace support
