// ISleeper: how the main thread waits a fixed time between retries. The
// process-wide sleeper defaults to a real sleep of the calling thread; a
// test installs one that records the waits instead.
// Main thread only; the installer keeps ownership and restores the default
// (nullptr) before destroying its sleeper.
#pragma once

namespace support {

class ISleeper {
public:
    virtual ~ISleeper() = default;
    virtual void Sleep(int milliseconds) = 0;
};

ISleeper& Sleeper();
// nullptr restores the default.
void SetSleeper(ISleeper* sleeper);

} // namespace support
