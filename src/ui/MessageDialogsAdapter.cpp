/*
 * Passes each server dialog request on to this layer's dialogs, with no sender and no caption.
 */
#include "ui/MessageDialogsAdapter.h"

#include "ui/Dlg.h"
#include "ui/MainForm.h"
#include "ui/MsgDlg.h"

namespace ui {

int32_t TMessageDialogsAdapter::ShowDlg(server::TMsgDlgType type, const QString& message, const QString& info,
                                        server::TMsgDlgButtons buttons, bool expandInfo)
{
    // The server button bits are turned into this layer's button set. The caption is empty because
    // TMsgDlg always shows the application title.
    return TMsgDlg::ShowDlg(type, nullptr, message, info, TMsgDlgButtons::FromBits(buttons), QString(), expandInfo);
}

void TMessageDialogsAdapter::ShowException(const std::exception& error) { TMsgDlg::ShowException(nullptr, error); }

bool TMessageDialogsAdapter::Confirm(const QString& message, bool cancelButton)
{
    return TDlg::Confirm(message, cancelButton);
}

void TMessageDialogsAdapter::CloseMainForm() { ui::CloseMainForm(); }

} // namespace ui
