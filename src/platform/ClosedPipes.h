// Writes whose reader has gone: a program's standard error is often a pipe
// of the program that started it, which may end (and close its end) long
// before this one; a server writes to connections that peers close. From
// FailWritesToClosedPipes on, such a write fails with an error the writer
// sees (and may pass over) instead of ending the process in the middle of
// what it does.
//
// Called once, from the main thread, at the start of main. Raises nothing.
#pragma once

namespace platform {

void FailWritesToClosedPipes();

} // namespace platform
