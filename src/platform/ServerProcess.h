// What a long-running console server process (the reference application
// server) needs from the system to end only when it decides to: being told
// when it is asked to stop, and writes to a connection the peer has closed
// reported to the writer as errors.
//
// Both are set up once, from the main thread, by the server's main function;
// the program's own executables never call them. Raise nothing.
#pragma once

#include <functional>

namespace platform {

// From now on, a write to a network connection that the peer has closed
// fails with an error the writer sees, instead of ending the process.
void FailWritesToClosedConnections();

// Calls onStop once, on a thread of its own, when the process is asked to
// stop: interrupted from its console, or asked to end by the system or by
// another process. Requests after the first are ignored. Call at most once;
// onStop must stay callable for the rest of the process's life. Should the
// system refuse the set-up, a stop request ends the process at once, as it
// would without this call.
void CallWhenAskedToStop(std::function<void()> onStop);

} // namespace platform
