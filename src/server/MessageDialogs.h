// IMessageDialogs: what the server layer needs of the program's message
// dialogs and confirmations — the message dialog with an optional folded
// details text and a button set, the error dialog of an exception, the yes/no
// question, and closing the main window so that the program ends.
//
// The window side (ui) installs its implementation at start-up. Until then,
// and in every headless run, the default writes the dialog to the boot log
// and answers as an unattended run needs: ShowDlg returns the modal result of
// the set's default button (Yes 6, else OK 1; an empty set 1, the OK of the
// details style; otherwise the result of the set's first button), Confirm
// answers no (false) and never raises, CloseMainForm does nothing.
//
// Main thread only. The installer owns its instance and restores the default
// (nullptr) before destroying it.
#pragma once

#include "platform/Hook.h"

#include <QString>

#include <cstdint>
#include <exception>

namespace server {

enum class TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button set: bits by member.
using TMsgDlgButtons = uint16_t;
inline constexpr TMsgDlgButtons mbYes = 1u << 0; // "Да", 6, default
inline constexpr TMsgDlgButtons mbNo = 1u << 1; // "Нет", 2
inline constexpr TMsgDlgButtons mbOK = 1u << 2; // "ОK", 1, default
inline constexpr TMsgDlgButtons mbCancel = 1u << 3; // "Нет", 2
inline constexpr TMsgDlgButtons mbAbort = 1u << 4; // "Отмена", 3
inline constexpr TMsgDlgButtons mbRetry = 1u << 5; // "Повторить", 4
inline constexpr TMsgDlgButtons mbIgnore = 1u << 6; // "Игнорировать", 5
inline constexpr TMsgDlgButtons mbAll = 1u << 7; // "Все", 12
inline constexpr TMsgDlgButtons mbNoToAll = 1u << 8; // "Нет для всех", 13
inline constexpr TMsgDlgButtons mbYesToAll = 1u << 9; // "Да для всех", 14
inline constexpr TMsgDlgButtons mbHelp = 1u << 10; // no caption, no result
inline constexpr TMsgDlgButtons mbClose = 1u << 11; // "Закрыть", 8

// Modal results.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOk = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrAbort = 3;
inline constexpr int32_t mrRetry = 4;
inline constexpr int32_t mrIgnore = 5;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;
inline constexpr int32_t mrClose = 8;
inline constexpr int32_t mrAll = 12;
inline constexpr int32_t mrNoToAll = 13;
inline constexpr int32_t mrYesToAll = 14;

// The modal result of a member (mrNone for Help and for a non-member).
int32_t ButtonModalResult(TMsgDlgButtons member);
// The result the headless default answers for a set (see above).
int32_t DefaultModalResult(TMsgDlgButtons buttons);

class IMessageDialogs {
public:
    virtual ~IMessageDialogs() = default;
    // The program's message dialog: type, message, details (folded unless
    // expandInfo), buttons; returns the modal result. Never raises.
    virtual int32_t ShowDlg(TMsgDlgType type, const QString& message, const QString& info, TMsgDlgButtons buttons,
                            bool expandInfo) = 0;
    // The error dialog of an exception (an ENError shows Msg with Info as
    // details). Never raises.
    virtual void ShowException(const std::exception& error) = 0;
    // A yes/no question (plus Cancel when cancelButton): true for yes; Cancel
    // raises the silent abort (errors::EAbort); false otherwise.
    virtual bool Confirm(const QString& message, bool cancelButton) = 0;
    // Closes the main window without its close confirmation, so the program
    // ends.
    virtual void CloseMainForm() = 0;
};

// The process-wide hook (platform/Hook.h); its default is the headless one.
platform::THook<IMessageDialogs>& MessageDialogsHook();
// The current one.
inline IMessageDialogs& MessageDialogs() { return MessageDialogsHook().Get(); }

} // namespace server
