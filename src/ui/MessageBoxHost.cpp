/*
 * Converts message-box flags into a call to the standard box. The icon bits choose the icon, and
 * the type bits choose the button list and the result Esc gives. The default button is taken from
 * the flags.
 */
#include "ui/MessageBoxHost.h"

#include "ui/StandardBox.h"

namespace ui {

int TMessageBoxHost::ShowMessageBox(const QString& caption, const QString& text, int flags)
{
    using namespace support;
    TBoxIcon icon = TBoxIcon::None;
    // Flags whose icon bits match none of the four cases show no icon.
    switch (flags & mb::IconMask) {
    case mb::IconError:
        icon = TBoxIcon::Error;
        break;
    case mb::IconQuestion:
        icon = TBoxIcon::Question;
        break;
    case mb::IconWarning:
        icon = TBoxIcon::Warning;
        break;
    case mb::IconInformation:
        icon = TBoxIcon::Information;
        break;
    default:
        break;
    }
    QList<int> buttons;
    // Cancel answers Esc unless a case below replaces it. Abort+Retry+Ignore uses Abort, Yes+No
    // uses No, and a single OK uses OK.
    int escape = mb::IdCancel;
    switch (flags & mb::TypeMask) {
    case mb::OkCancel:
        buttons = {mb::IdOk, mb::IdCancel};
        break;
    case mb::AbortRetryIgnore:
        buttons = {mb::IdAbort, mb::IdRetry, mb::IdIgnore};
        escape = mb::IdAbort;
        break;
    case mb::YesNoCancel:
        buttons = {mb::IdYes, mb::IdNo, mb::IdCancel};
        break;
    case mb::YesNo:
        buttons = {mb::IdYes, mb::IdNo};
        escape = mb::IdNo;
        break;
    case mb::RetryCancel:
        buttons = {mb::IdRetry, mb::IdCancel};
        break;
    // Any unknown type value falls back to a single OK button.
    default:
        buttons = {mb::IdOk};
        escape = mb::IdOk;
        break;
    }
    return ShowStandardBox(caption, text, icon, buttons, DefaultButton(flags), escape);
}

} // namespace ui
