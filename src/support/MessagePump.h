// IMessagePump: pumps the pending window messages of the main thread, so
// that windows stay responsive during long waits. The process-wide pump
// defaults to processing the pending Qt events (nothing when there is no
// application object); the GUI or a test may install another one.
// Main thread only. The installer keeps ownership of an installed pump and
// must reinstall the default (nullptr) before destroying it.
#pragma once

namespace support {

class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    virtual void ProcessMessages() = 0;
};

IMessagePump& MessagePump();
// nullptr restores the default.
void SetMessagePump(IMessagePump* pump);

// Pumps `times` times in a row.
void ProcessMessages(int times = 1);

} // namespace support
