/*
 * Provides the headless message-dialog implementation, which turns each dialog into a boot-log
 * line and picks an unattended answer. Also holds the button-to-result mapping that answer relies
 * on, and the process-wide hook that starts out pointing at the headless implementation.
 */
#include "server/MessageDialogs.h"

#include "errors/ENError.h"
#include "support/BootLog.h"

namespace server {

namespace {

QString TypeName(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirmation");
    case TMsgDlgType::mtCustom:
        break;
    }
    // mtCustom, and any value outside the enum, is labelled "Message".
    return QStringLiteral("Message");
}

class TBootLogMessageDialogs final : public IMessageDialogs {
public:
    int32_t ShowDlg(TMsgDlgType type, const QString& message, const QString& info, TMsgDlgButtons buttons,
                    bool) override
    {
        // An error with details gives the line "Error: text (info)"; expandInfo is not used.
        QString line = TypeName(type) + QStringLiteral(": ") + message;
        if (!info.isEmpty())
            line += QStringLiteral(" (") + info + u')';
        support::WriteBootLog(line);
        return DefaultModalResult(buttons);
    }
    void ShowException(const std::exception& error) override
    {
        // ENError is tested first so that its Info becomes the details. Any other
        // errors::Exception shows Message(), and anything else shows what() read as UTF-8.
        if (auto* e = dynamic_cast<const errors::ENError*>(&error))
            ShowDlg(TMsgDlgType::mtError, e->Msg(), e->Info(), 0, false);
        else if (auto* e = dynamic_cast<const errors::Exception*>(&error))
            ShowDlg(TMsgDlgType::mtError, e->Message(), {}, 0, false);
        else
            ShowDlg(TMsgDlgType::mtError, QString::fromUtf8(error.what()), {}, 0, false);
    }
    bool Confirm(const QString& message, bool) override
    {
        // Always answers no, so this implementation never reaches the Cancel case that raises.
        support::WriteBootLog(QStringLiteral("Confirmation: ") + message + QStringLiteral(" -> no"));
        return false;
    }
    void CloseMainForm() override {}
};

TBootLogMessageDialogs DefaultDialogs;

} // namespace

int32_t ButtonModalResult(TMsgDlgButtons member)
{
    switch (member) {
    case mbYes:
        return mrYes;
    case mbNo:
    // No and Cancel both map to mrCancel (2); mrNo is never returned here.
    case mbCancel:
        return mrCancel;
    case mbOK:
        return mrOk;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbClose:
        return mrClose;
    default:
        return mrNone;
    }
}

int32_t DefaultModalResult(TMsgDlgButtons buttons)
{
    if (buttons & mbYes)
        return mrYes;
    if (buttons & mbOK || buttons == 0)
        return mrOk;
    // Scans from the lowest bit, so the lowest set bit decides. mbNo|mbCancel gives mbNo and so
    // mrCancel (2), while a set holding only mbHelp gives mrNone.
    for (int bit = 0; bit < 16; ++bit) {
        if (buttons & (1u << bit))
            return ButtonModalResult(TMsgDlgButtons(1u << bit));
    }
    return mrOk;
}

platform::THook<IMessageDialogs>& MessageDialogsHook()
{
    // The hook is created on the first call and starts on DefaultDialogs.
    static platform::THook<IMessageDialogs> hook(DefaultDialogs);
    return hook;
}

} // namespace server
