// IMessagePump: pumps the pending window messages of the main thread, so
// that windows stay responsive during long waits. The process-wide pump
// (MessagePumpHook(), see platform/Hook.h) defaults to processing the
// pending Qt events (nothing when there is no application object); the GUI
// or a test may install another one. Main thread only.
#pragma once

#include "platform/Hook.h"

namespace support {

class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    virtual void ProcessMessages() = 0;
};

platform::THook<IMessagePump>& MessagePumpHook();
// The current pump.
inline IMessagePump& MessagePump() { return MessagePumpHook().Get(); }

// Pumps `times` times in a row.
void ProcessMessages(int times = 1);

} // namespace support
