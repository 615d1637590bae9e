// Sets the process's command-line switches for the lifetime of the object
// and then puts back the ones before. Main thread only, tests only.
#pragma once

#include "support/CmdLineSwitches.h"

#include <QStringList>

namespace testkit {

class TScopedCmdLineSwitches {
public:
    explicit TScopedCmdLineSwitches(const QStringList& switches = {}) { support::SetCmdLineSwitches(switches); }
    ~TScopedCmdLineSwitches() { support::SetCmdLineSwitches(FSaved); }
    TScopedCmdLineSwitches(const TScopedCmdLineSwitches&) = delete;
    TScopedCmdLineSwitches& operator=(const TScopedCmdLineSwitches&) = delete;

private:
    const QStringList FSaved = support::CmdLineSwitches();
};

} // namespace testkit
