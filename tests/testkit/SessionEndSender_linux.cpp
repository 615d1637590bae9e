// Linux: the session manager ends a session with SIGTERM to its processes.
#include "testkit/SessionEndSender.h"

#include <csignal>
#include <sys/types.h>

namespace testkit {

bool SendSessionEnd(qint64 processId) { return processId > 0 && ::kill(pid_t(processId), SIGTERM) == 0; }

} // namespace testkit
