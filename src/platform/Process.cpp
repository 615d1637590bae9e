// The part of processes that is the same on every system: the process-wide
// starter.
#include "platform/Process.h"

namespace platform {

THook<IProcessStarter>& ProcessStarterHook()
{
    static TProcessStarter defaultStarter;
    static THook<IProcessStarter> hook(defaultStarter);
    return hook;
}

} // namespace platform
