/*
 * The default IMessagePump processes pending Qt events only when a QCoreApplication exists.
 * ProcessMessages fetches the hooked pump once and calls it the given number of times, so zero or
 * a negative count does nothing.
 */
#include "support/MessagePump.h"

#include <QCoreApplication>

namespace support {

namespace {

class TQtMessagePump final : public IMessagePump {
public:
    void ProcessMessages() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
};

} // namespace

platform::THook<IMessagePump>& MessagePumpHook()
{
    static TQtMessagePump defaultPump;
    static platform::THook<IMessagePump> hook(defaultPump);
    return hook;
}

void ProcessMessages(int times)
{
    IMessagePump& pump = MessagePump();
    for (int i = 0; i < times; ++i)
        pump.ProcessMessages();
}

} // namespace support
