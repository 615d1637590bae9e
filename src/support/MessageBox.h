// The standard message box of the program, captioned with the application
// title (ApplicationTitle(), "Обновление клиентской части").
//
// ShowMessageBox hands the text, caption and flags to the current
// IMessageBoxHost and returns the button pressed. The window side installs a
// host that shows a real dialog in MessageBoxHostHook() (see
// platform/Hook.h); until then (and in headless runs) the default host writes
// the caption and text to stderr and answers with the first button of the
// set (mb::IdOk for mb::Ok).
//
// Flags are those of the platform's message box: one button set plus one
// icon. Main thread only.
#pragma once

#include "platform/Hook.h"

#include <QString>

namespace support {

// Message box styles and answers, with the classic message box's values (a
// style is a button set OR an icon).
namespace mb {
// Button sets.
inline constexpr int Ok = 0x00;
inline constexpr int OkCancel = 0x01;
inline constexpr int AbortRetryIgnore = 0x02;
inline constexpr int YesNoCancel = 0x03;
inline constexpr int YesNo = 0x04;
inline constexpr int RetryCancel = 0x05;
inline constexpr int TypeMask = 0x0F;
// Icons.
inline constexpr int IconError = 0x10;
inline constexpr int IconQuestion = 0x20;
inline constexpr int IconWarning = 0x30;
inline constexpr int IconInformation = 0x40;
inline constexpr int IconMask = 0xF0;
// Buttons returned.
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
} // namespace mb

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
