// Windows: a window reaches a person only from a process of the interactive
// window station ("WinSta0"); services and jobs run in others, whose
// desktops nobody sees. The process's window station must also be visible
// (WSF_VISIBLE).
#include "platform/InteractiveDesktop.h"

#include <windows.h>

namespace platform {

bool HasInteractiveDesktop()
{
    HWINSTA station = ::GetProcessWindowStation();
    if (!station)
        return false;
    USEROBJECTFLAGS flags{};
    if (::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)
        && (flags.dwFlags & WSF_VISIBLE) == 0)
        return false;
    wchar_t name[64] = {};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_NAME, name, sizeof name - sizeof(wchar_t), &needed))
        return false;
    return ::lstrcmpiW(name, L"WinSta0") == 0;
}

} // namespace platform
