// Message dialogs and the error list dialog of the server layer, recorded
// instead of shown, installed for the lifetime of the object. Answers come
// from queues (the headless defaults when a queue is empty); OnConfirm runs
// before a confirmation is answered (e.g. to bring a server back).
// Main thread only.
#pragma once

#include "server/ErrorListDialog.h"
#include "server/MessageDialogs.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace testkit {

class TRecordingServerDialogs final : public server::IMessageDialogs, public server::IErrorListDialog {
public:
    TRecordingServerDialogs()
        : FDialogsHook(server::MessageDialogsHook(), this), FErrorListHook(server::ErrorListDialogHook(), this)
    {}
    TRecordingServerDialogs(const TRecordingServerDialogs&) = delete;
    TRecordingServerDialogs& operator=(const TRecordingServerDialogs&) = delete;

    struct TShown {
        server::TMsgDlgType Type;
        QString Message;
        QString Info;
        server::TMsgDlgButtons Buttons;
    };

    int32_t ShowDlg(server::TMsgDlgType type, const QString& message, const QString& info,
                    server::TMsgDlgButtons buttons, bool) override
    {
        Shown.push_back({type, message, info, buttons});
        return server::DefaultModalResult(buttons);
    }
    void ShowException(const std::exception& error) override
    {
        if (auto* e = dynamic_cast<const errors::ENError*>(&error))
            Exceptions << e->Msg();
        else if (auto* e = dynamic_cast<const errors::Exception*>(&error))
            Exceptions << e->Message();
        else
            Exceptions << QString::fromUtf8(error.what());
    }
    bool Confirm(const QString& message, bool) override
    {
        Confirmations << message;
        if (OnConfirm)
            OnConfirm();
        if (ConfirmAnswers.empty())
            return false;
        const bool answer = ConfirmAnswers.front();
        ConfirmAnswers.pop_front();
        return answer;
    }
    void CloseMainForm() override { ++MainFormCloses; }

    int32_t ShowDlg(const errors::ENError& error, bool) override { return Answer(error.Msg()); }
    int32_t ShowDlg(const server::INServerErrorPtr& error) override { return Answer(error->GetMessage()); }
    int32_t ShowDlg(const server::INServerErrorList& errorList) override
    {
        if (errorList.isEmpty())
            return 0;
        return Answer(errorList.front()->GetMessage());
    }

    std::vector<TShown> Shown;
    QStringList Exceptions;
    QStringList Confirmations;
    std::deque<bool> ConfirmAnswers;
    std::function<void()> OnConfirm;
    int MainFormCloses = 0;
    QStringList ErrorLists; // the first message of each error list shown
    std::deque<int32_t> ErrorListAnswers;

private:
    int32_t Answer(const QString& message)
    {
        ErrorLists << message;
        if (ErrorListAnswers.empty())
            return server::ErrorListNo;
        const int32_t answer = ErrorListAnswers.front();
        ErrorListAnswers.pop_front();
        return answer;
    }

private:
    platform::TScopedHook<server::IMessageDialogs> FDialogsHook;
    platform::TScopedHook<server::IErrorListDialog> FErrorListHook;
};

} // namespace testkit
