#include "support/BusyCursor.h"

namespace support {

namespace {

class TNoBusyCursor final : public IBusyCursor {
public:
    void Show() override {}
    void Restore() override {}
};

TNoBusyCursor DefaultCursor;
IBusyCursor* CurrentCursor = &DefaultCursor;

} // namespace

IBusyCursor& BusyCursor() { return *CurrentCursor; }

void SetBusyCursor(IBusyCursor* cursor) { CurrentCursor = cursor ? cursor : &DefaultCursor; }

} // namespace support
