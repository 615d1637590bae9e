// Windows: such a write fails with ERROR_NO_DATA (a pipe) or a socket error
// of its own already; there is nothing to set up.
#include "platform/ClosedPipes.h"

namespace platform {

void FailWritesToClosedPipes() {}

} // namespace platform
