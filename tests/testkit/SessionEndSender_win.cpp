// Windows: the system ends a session by sending WM_QUERYENDSESSION and then
// WM_ENDSESSION to every top-level window. Here both go, as a logoff, to
// the session end watcher's window of the process (class
// "ClientUpdaterSessionEnd", platform/SessionEnd_win.cpp); false when the
// process has no such window or does not answer. Under wine, top-level
// windows need its null graphics driver (HKCU\Software\Wine\Drivers,
// Graphics=null).
#include "testkit/SessionEndSender.h"

#include <string>

#include <windows.h>

namespace testkit {

namespace {

struct TSearch {
    DWORD ProcessId;
    HWND Found;
};

BOOL CALLBACK MatchWatcherWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<TSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner != search->ProcessId || std::wstring(name) != L"ClientUpdaterSessionEnd")
        return TRUE;
    search->Found = window;
    return FALSE;
}

} // namespace

bool SendSessionEnd(qint64 processId)
{
    if (processId <= 0)
        return false;
    TSearch search{DWORD(processId), nullptr};
    EnumWindows(MatchWatcherWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.Found)
        return false;
    // Generous: the bound only keeps a hung process from hanging the test.
    constexpr UINT kAnswerMs = 60000;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(search.Found, WM_QUERYENDSESSION, 0, LPARAM(ENDSESSION_LOGOFF), SMTO_NORMAL, kAnswerMs,
                             &answer))
        return false;
    return SendMessageTimeoutW(search.Found, WM_ENDSESSION, TRUE, LPARAM(ENDSESSION_LOGOFF), SMTO_NORMAL, kAnswerMs,
                               &answer)
        != 0;
}

} // namespace testkit
