// A child process that lives for a while, for tests that need one of any
// kind (a client's root process): this test program itself, run to its own
// disabled test LivingChild.DISABLED_Live, which sleeps for `ms` and ends
// with exit code 0. The same on every system. Test thread only.
#pragma once

#include <QProcess>

namespace testkit {

// Starts the child; check waitForStarted as with any QProcess.
void StartLivingChild(QProcess& process, int ms);

} // namespace testkit
