// The process-wide update transaction for the lifetime of the object:
// update::TUpdaterTransaction::GlobalInitInstance on construction and
// GlobalFreeInstance at the end. Main thread only, tests only.
#pragma once

#include "update/UpdaterTransaction.h"

namespace testkit {

class TScopedUpdaterTransaction {
public:
    TScopedUpdaterTransaction() { update::TUpdaterTransaction::GlobalInitInstance(); }
    ~TScopedUpdaterTransaction() { update::TUpdaterTransaction::GlobalFreeInstance(); }
    TScopedUpdaterTransaction(const TScopedUpdaterTransaction&) = delete;
    TScopedUpdaterTransaction& operator=(const TScopedUpdaterTransaction&) = delete;
};

} // namespace testkit
