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
};

TThreadSleeper DefaultSleeper;
ISleeper* CurrentSleeper = &DefaultSleeper;

} // namespace

ISleeper& Sleeper() { return *CurrentSleeper; }

void SetSleeper(ISleeper* sleeper) { CurrentSleeper = sleeper ? sleeper : &DefaultSleeper; }

} // namespace support
