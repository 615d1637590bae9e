// Windows: the session's end reaches a program as messages to its top-level
// windows: WM_QUERYENDSESSION (may the session end?) and then WM_ENDSESSION
// (it ends; the process may be ended as soon as the message returns). The
// watcher creates a hidden top-level window of the class
// "ClientUpdaterSessionEnd" on the thread that makes the watcher; its
// window procedure answers WM_QUERYENDSESSION with yes and calls the
// callback on WM_ENDSESSION when the session really ends. The reason comes
// from the message's flags: ENDSESSION_LOGOFF is LogOff, ENDSESSION_CLOSEAPP
// (the system asks the program to close, e.g. to update it) Terminated,
// none of them Shutdown. WM_CLOSE to the window, which is how another
// process asks a program to end (QProcess::terminate, taskkill without /F),
// is Terminated too and never destroys the window.
//
// Nothing else works: a message-only window receives no broadcasts, so no
// session-end message; a Qt native event filter sees these sent messages
// only through a window of Qt's native platform plugin, never offscreen;
// and a console control handler gets no logoff or shutdown events in a
// process that has loaded user32, as every Qt program has.
//
// The messages are sent, so the window procedure runs on the watcher's
// thread whenever that thread pumps its messages: in its event loop and in
// the pumping of long waits. The destructor destroys the window and its
// class.
#include "platform/SessionEnd.h"

#include "platform/PlatformErrors.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

constexpr wchar_t kWindowClass[] = L"ClientUpdaterSessionEnd";

TSessionEndWatcher* gWatcher = nullptr; // the one watcher, on its thread
std::atomic<bool> gReceived{false};

TSessionEndReason ReasonOf(LPARAM flags)
{
    if (flags & ENDSESSION_LOGOFF)
        return TSessionEndReason::LogOff;
    if (flags & ENDSESSION_CLOSEAPP)
        return TSessionEndReason::Terminated;
    return TSessionEndReason::Shutdown;
}

} // namespace

struct TSessionEndWatcher::TImpl {
    HWND Window = nullptr;
    HINSTANCE Instance = nullptr;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam)
                Notify(ReasonOf(lParam));
            return 0;
        case WM_CLOSE:
            Notify(TSessionEndReason::Terminated);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    static void Notify(TSessionEndReason reason)
    {
        gReceived = true;
        if (gWatcher && gWatcher->FOnSessionEnding)
            gWatcher->FOnSessionEnding(reason);
    }
};

TSessionEndWatcher::TSessionEndWatcher(std::function<void(TSessionEndReason)> onSessionEnding, QObject* parent)
    : QObject(parent), FOnSessionEnding(std::move(onSessionEnding)), FImpl(std::make_unique<TImpl>())
{
    if (gWatcher)
        throw errors::Exception(QStringLiteral("A session end watcher is already installed"));
    FImpl->Instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &TImpl::WindowProc;
    windowClass.hInstance = FImpl->Instance;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot register the session end window class"));
    // Top-level (no parent, not HWND_MESSAGE) and never shown.
    FImpl->Window = CreateWindowExW(0, kWindowClass, kWindowClass, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    FImpl->Instance, nullptr);
    if (!FImpl->Window) {
        const DWORD error = GetLastError();
        UnregisterClassW(kWindowClass, FImpl->Instance);
        throw errors::EOSError(int(error != 0 ? error : ERROR_INVALID_WINDOW_HANDLE),
                               QStringLiteral("Cannot create the session end window"));
    }
    gReceived = false;
    gWatcher = this;
}

TSessionEndWatcher::~TSessionEndWatcher()
{
    gWatcher = nullptr;
    DestroyWindow(FImpl->Window);
    UnregisterClassW(kWindowClass, FImpl->Instance);
}

bool TSessionEndWatcher::Received() { return gReceived; }

} // namespace platform
