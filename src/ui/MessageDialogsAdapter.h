// TMessageDialogsAdapter: server::IMessageDialogs over the windows of this
// layer: ShowDlg and ShowException through TMsgDlg, Confirm through TDlg,
// CloseMainForm through ui::CloseMainForm. InstallWindows installs it.
// Main (GUI) thread only.
#pragma once

#include "server/MessageDialogs.h"

namespace ui {

class TMessageDialogsAdapter final : public server::IMessageDialogs {
public:
    int32_t ShowDlg(server::TMsgDlgType type, const QString& message, const QString& info,
                    server::TMsgDlgButtons buttons, bool expandInfo) override;
    void ShowException(const std::exception& error) override;
    bool Confirm(const QString& message, bool cancelButton) override;
    void CloseMainForm() override;
};

} // namespace ui
