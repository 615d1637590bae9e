// Records the waits and message pumping of retry loops instead of sleeping,
// and can run an action at a given wait (e.g. to unlock a file). Installed
// for the lifetime of the object. Main thread only.
#pragma once

#include "support/MessagePump.h"
#include "support/Sleeper.h"

#include <functional>
#include <vector>

namespace testkit {

class TRecordingWaits final : public support::ISleeper, public support::IMessagePump {
public:
    void Sleep(int milliseconds) override
    {
        Waits.push_back(milliseconds);
        if (OnWait)
            OnWait(int(Waits.size()));
    }
    void ProcessMessages() override { ++Pumps; }

    std::vector<int> Waits;
    int Pumps = 0;
    // Called with the number of the wait (1 for the first).
    std::function<void(int)> OnWait;

private:
    platform::TScopedHook<support::ISleeper> FSleeper{support::SleeperHook(), this};
    platform::TScopedHook<support::IMessagePump> FPump{support::MessagePumpHook(), this};
};

} // namespace testkit
