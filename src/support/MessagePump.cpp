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

TQtMessagePump DefaultPump;
IMessagePump* CurrentPump = &DefaultPump;

} // namespace

IMessagePump& MessagePump() { return *CurrentPump; }

void SetMessagePump(IMessagePump* pump) { CurrentPump = pump ? pump : &DefaultPump; }

void ProcessMessages(int times)
{
    for (int i = 0; i < times; ++i)
        CurrentPump->ProcessMessages();
}

} // namespace support
