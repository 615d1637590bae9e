// WaitForRootProcess: the updater's wait for the client process that started
// it ("/ROOTPROCESS:" + its identifier) to end, so the client's files can be
// replaced.
//
// No switch, the value 0, or a process that is already gone (or cannot be
// watched): no wait and no window. Otherwise the progress window (when the
// window side installed a factory; none in unattended runs) shows
// "Обновление файлов программы" / "Ожидание завершения клиента" and steps
// once per wait of 1000 ms, at most 100 times.
//
// Raises: EConvertError for a value that is not a number; the general
// exception "Не дождались завершения родительского процесса" when the
// process is still running after 100 waits (or a wait fails); the silent
// abort when the user's session ends during the wait. The window is closed
// on every path. Main thread only.
#pragma once

namespace startup {

inline constexpr int RootProcessWaitStepMs = 1000;
inline constexpr int RootProcessWaitSteps = 100;

void WaitForRootProcess();

} // namespace startup
