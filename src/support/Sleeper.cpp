/*
 * The default sleeper blocks the calling thread with std::this_thread::sleep_for and passes
 * interruptible waits to the wake signal; SleeperHook wraps one static instance as the initial
 * sleeper.
 */
#include "support/Sleeper.h"

#include <chrono>
#include <thread>

namespace support {

namespace {

class TThreadSleeper final : public ISleeper {
public:
    void Sleep(int milliseconds) override
    {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool SleepUnlessWoken(int milliseconds, TWakeSignal& wake) override { return wake.WaitFor(milliseconds); }
};

} // namespace

platform::THook<ISleeper>& SleeperHook()
{
    static TThreadSleeper defaultSleeper;
    static platform::THook<ISleeper> hook(defaultSleeper);
    return hook;
}

} // namespace support
