// TErrorListDialogAdapter: server::IErrorListDialog over TNErrorDlg: an
// INServerError is read through GetResponseData, GetMessage, GetExInfo,
// GetIgnorable and HasIgnoreParams. InstallWindows installs it.
// Main (GUI) thread only.
#pragma once

#include "server/ErrorListDialog.h"
#include "ui/NErrorDlg.h"

namespace ui {

class TErrorListDialogAdapter final : public server::IErrorListDialog {
public:
    int32_t ShowDlg(const errors::ENError& error, bool canIgnore) override;
    int32_t ShowDlg(const server::INServerErrorPtr& error) override;
    int32_t ShowDlg(const server::INServerErrorList& errorList) override;

    static TErrorDlgEntry EntryOf(const server::INServerError& error);
};

} // namespace ui
