// Records the waits between job status queries, which the poller makes on a
// pool thread, and sleeps realMilliseconds instead of each (so a server job
// still advances), installed as the process-wide sleeper for the lifetime of
// the object. OnWait runs on the poll thread with the 1-based number of the
// wait. Thread-safe.
#pragma once

#include "support/Sleeper.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testkit {

class TRecordingPollWaits final : public support::ISleeper {
public:
    explicit TRecordingPollWaits(int realMilliseconds) : FReal(realMilliseconds), FHook(support::SleeperHook(), this) {}
    TRecordingPollWaits(const TRecordingPollWaits&) = delete;
    TRecordingPollWaits& operator=(const TRecordingPollWaits&) = delete;

    void Sleep(int milliseconds) override
    {
        int number = 0;
        std::function<void(int)> hook;
        {
            std::lock_guard lock(FLock);
            FWaits.push_back(milliseconds);
            number = int(FWaits.size());
            hook = OnWait;
        }
        if (hook)
            hook(number);
        std::this_thread::sleep_for(std::chrono::milliseconds(FReal));
    }

    std::vector<int> Waits()
    {
        std::lock_guard lock(FLock);
        return FWaits;
    }

    // Set before the job starts.
    std::function<void(int)> OnWait;

private:
    std::mutex FLock;
    std::vector<int> FWaits;
    int FReal;
    platform::TScopedHook<support::ISleeper> FHook;
};

} // namespace testkit
