/*
 * Supplies the default target of ErrorListDialogHook: it shows nothing, writes each server error
 * to the boot log with a "Server error: " prefix and answers ErrorListNo. The hook is a
 * function-local static created on first call.
 */
#include "server/ErrorListDialog.h"

#include "support/BootLog.h"

namespace server {

namespace {

class TBootLogErrorListDialog final : public IErrorListDialog {
public:
    int32_t ShowDlg(const errors::ENError& error, bool) override
    {
        support::WriteBootLog(QStringLiteral("Server error: ") + error.Msg());
        return ErrorListNo;
    }
    int32_t ShowDlg(const INServerErrorPtr& error) override
    {
        if (error)
            support::WriteBootLog(QStringLiteral("Server error: ") + error->GetMessage());
        return ErrorListNo;
    }
    int32_t ShowDlg(const INServerErrorList& errorList) override
    {
        // An empty list logs nothing and answers 0 rather than ErrorListNo.
        if (errorList.isEmpty())
            return 0;
        for (const INServerErrorPtr& error : errorList)
            ShowDlg(error);
        return ErrorListNo;
    }
};

TBootLogErrorListDialog DefaultDialog;

} // namespace

platform::THook<IErrorListDialog>& ErrorListDialogHook()
{
    static platform::THook<IErrorListDialog> hook(DefaultDialog);
    return hook;
}

} // namespace server
