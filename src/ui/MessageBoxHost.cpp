#include "ui/MessageBoxHost.h"

#include "ui/StandardBox.h"

namespace ui {

int TMessageBoxHost::ShowMessageBox(const QString& caption, const QString& text, int flags)
{
    using namespace support;
    TBoxIcon icon = TBoxIcon::None;
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        icon = TBoxIcon::Error;
        break;
    case MB_ICONQUESTION:
        icon = TBoxIcon::Question;
        break;
    case MB_ICONWARNING:
        icon = TBoxIcon::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = TBoxIcon::Information;
        break;
    default:
        break;
    }
    QList<int> buttons;
    int escape = IDCANCEL;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {IDOK, IDCANCEL};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {IDABORT, IDRETRY, IDIGNORE};
        escape = IDABORT;
        break;
    case MB_YESNOCANCEL:
        buttons = {IDYES, IDNO, IDCANCEL};
        break;
    case MB_YESNO:
        buttons = {IDYES, IDNO};
        escape = IDNO;
        break;
    case MB_RETRYCANCEL:
        buttons = {IDRETRY, IDCANCEL};
        break;
    default:
        buttons = {IDOK};
        escape = IDOK;
        break;
    }
    return ShowStandardBox(caption, text, icon, buttons, DefaultButton(flags), escape);
}

} // namespace ui
