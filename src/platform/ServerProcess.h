// What a long-running console server process (the reference application
// server) needs from the system to end only when it decides to: being told
// when it is asked to stop (writes to connections the peer has closed:
// ClosedPipes.h).
//
// Set up once, from the main thread, by the server's main function; the
// program's own executables never call it. Raises nothing.
#pragma once

#include <functional>

namespace platform {

// Calls onStop once, on a thread of its own, when the process is asked to
// stop: interrupted from its console, or asked to end by the system or by
// another process. Requests after the first are ignored. Call at most once;
// onStop must stay callable for the rest of the process's life. Should the
// system refuse the set-up, a stop request ends the process at once, as it
// would without this call.
void CallWhenAskedToStop(std::function<void()> onStop);

} // namespace platform
