// TWakeSignal: a signal that ends a wait early. One thread waits (WaitFor),
// any other may wake it (Wake); once woken the signal stays woken, so a
// wait that begins afterwards ends at once. Used to end a job poller's wait
// between status queries when the job is cancelled or the process ends.
// Thread-safe; not copyable; the owner keeps it alive while anyone waits.
#pragma once

#include <condition_variable>
#include <mutex>

namespace support {

class TWakeSignal {
public:
    TWakeSignal() = default;
    TWakeSignal(const TWakeSignal&) = delete;
    TWakeSignal& operator=(const TWakeSignal&) = delete;

    // Waits up to `milliseconds`; true when the time passed, false when the
    // signal was (or already had been) woken.
    bool WaitFor(int milliseconds);
    void Wake();
    bool Woken() const;

private:
    mutable std::mutex FLock;
    std::condition_variable FCv;
    bool FWoken = false;
};

} // namespace support
