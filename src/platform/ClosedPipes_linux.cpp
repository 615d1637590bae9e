// Linux: a write to a pipe or socket without a reader raises SIGPIPE, whose
// default action ends the process; ignored, the write fails with EPIPE.
#include "platform/ClosedPipes.h"

#include <csignal>

namespace platform {

void FailWritesToClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace platform
