// The standard message box of the program, captioned with the application
// title (ApplicationTitle(), "Обновление клиентской части").
//
// ShowMessageBox hands the text, caption and flags to the current
// IMessageBoxHost and returns the button pressed. The window side installs a
// host that shows a real dialog in MessageBoxHostHook() (see
// platform/Hook.h); until then (and in headless runs) the default host writes
// the caption and text to stderr and answers with the first button of the
// set (IDOK for MB_OK).
//
// Flags are those of the platform's message box: one button set plus one
// icon. Main thread only.
#pragma once

#include "platform/Hook.h"

#include <QString>

namespace support {

// Button sets.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_OKCANCEL = 0x01;
inline constexpr int MB_ABORTRETRYIGNORE = 0x02;
inline constexpr int MB_YESNOCANCEL = 0x03;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_RETRYCANCEL = 0x05;
inline constexpr int MB_TYPEMASK = 0x0F;
// Icons.
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int MB_ICONMASK = 0xF0;
// Buttons returned.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class IMessageBoxHost {
public:
    virtual ~IMessageBoxHost() = default;
    // Shows the box and returns the button pressed.
    virtual int ShowMessageBox(const QString& caption, const QString& text, int flags) = 0;
};

// The button a box of these flags answers when nobody can press one.
int DefaultButton(int flags);

// The process-wide host; its default is the headless one.
platform::THook<IMessageBoxHost>& MessageBoxHostHook();
inline IMessageBoxHost& MessageBoxHost() { return MessageBoxHostHook().Get(); }

int ShowMessageBox(const QString& text, int flags);

} // namespace support
