// TWaitCursor: the busy cursor (support::IBusyCursor) as the application's
// override cursor: Show pushes the wait cursor, Restore pops one. Nested
// shows stack. Main (GUI) thread only.
#pragma once

#include "support/BusyCursor.h"

namespace ui {

class TWaitCursor final : public support::IBusyCursor {
public:
    ~TWaitCursor() override;
    void Show() override;
    void Restore() override;
    int Depth() const { return FDepth; }

private:
    int FDepth = 0;
};

} // namespace ui
