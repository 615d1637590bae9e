/*
 * The flag is read and written under the mutex, and the wait predicate rechecks it, so a Wake that
 * comes before WaitFor, or a spurious wake-up, still gives the right answer.
 */
#include "support/WakeSignal.h"

#include <chrono>

namespace support {

bool TWakeSignal::WaitFor(int milliseconds)
{
    std::unique_lock lock(FLock);
    if (milliseconds > 0)
        FCv.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return FWoken; });
    return !FWoken;
}

void TWakeSignal::Wake()
{
    {
        std::lock_guard lock(FLock);
        FWoken = true;
    }
    FCv.notify_all();
}

bool TWakeSignal::Woken() const
{
    std::lock_guard lock(FLock);
    return FWoken;
}

} // namespace support
