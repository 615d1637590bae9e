/*
 * Supplies the default busy cursor, one that does nothing, held in function-local statics so the
 * hook exists on first use.
 */
#include "support/BusyCursor.h"

namespace support {

namespace {

class TNoBusyCursor final : public IBusyCursor {
public:
    void Show() override {}
    void Restore() override {}
};

} // namespace

platform::THook<IBusyCursor>& BusyCursorHook()
{
    static TNoBusyCursor defaultCursor;
    static platform::THook<IBusyCursor> hook(defaultCursor);
    return hook;
}

} // namespace support
