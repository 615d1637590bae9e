/*
 * Converts server errors into TErrorDlgEntry values and forwards every dialog request to
 * TNErrorDlg.
 */
#include "ui/ErrorListDialogAdapter.h"

namespace ui {

TErrorDlgEntry TErrorListDialogAdapter::EntryOf(const server::INServerError& error)
{
    return {error.GetResponseData(), error.GetMessage(), error.GetExInfo(), error.GetIgnorable(),
            error.HasIgnoreParams()};
}

int32_t TErrorListDialogAdapter::ShowDlg(const errors::ENError& error, bool canIgnore)
{
    return TNErrorDlg::ShowDlg(error, canIgnore);
}

int32_t TErrorListDialogAdapter::ShowDlg(const server::INServerErrorPtr& error)
{
    // A null error shows nothing and answers 0.
    if (!error)
        return 0;
    return TNErrorDlg::ShowDlg(EntryOf(*error));
}

int32_t TErrorListDialogAdapter::ShowDlg(const server::INServerErrorList& errorList)
{
    QList<TErrorDlgEntry> entries;
    for (const server::INServerErrorPtr& error : errorList) {
        // Null list members are skipped; the entries, possibly empty, still go to the dialog.
        if (error)
            entries.append(EntryOf(*error));
    }
    return TNErrorDlg::ShowDlg(entries);
}

} // namespace ui
