// Windows. A stop request comes in one of two ways, and both are watched:
//  - the console: Ctrl+C, Ctrl+Break, the console window closed, the user
//    logging off or the system shutting down reach a console control
//    handler (SetConsoleCtrlHandler), which the system calls on a thread of
//    its own (for the last three the system ends the process as soon as the
//    handler returns, so there the handler waits while the stop function
//    works, up to the system's deadline);
//  - another process: QProcess::terminate and taskkill without /F post
//    WM_CLOSE to the process's top-level windows, and the system sends
//    WM_ENDSESSION to them when the session ends. A hidden top-level window
//    (not a message-only window, which receives neither) is made for this
//    on a thread of its own that pumps its messages.
// Either sets an event; a thread of its own waits for it and calls the stop
// function, once. Should the window not be made (no window station, as for
// a service), the console handler still works; should the handler not be
// installed either, a stop request ends the process as it would anyway.
#include "platform/ServerProcess.h"

#include <windows.h>

#include <thread>

namespace platform {

namespace {

HANDLE StopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(StopEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process as soon as this returns: wait here
        // while the stop function ends it (or the system's deadline does).
        SetEvent(StopEvent);
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CALLBACK StopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        SetEvent(StopEvent);
        return 0; // the stop function ends the process in its own time
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam)
            SetEvent(StopEvent);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void PumpStopWindow()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = StopWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"ClientUpdaterServerStop";
    if (!RegisterClassW(&windowClass))
        return;
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, nullptr);
    if (!window)
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

void CallWhenAskedToStop(std::function<void()> onStop)
{
    StopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!StopEvent)
        return;
    std::thread([onStop = std::move(onStop)] {
        if (WaitForSingleObject(StopEvent, INFINITE) == WAIT_OBJECT_0)
            onStop();
    }).detach();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    std::thread(PumpStopWindow).detach();
}

} // namespace platform
