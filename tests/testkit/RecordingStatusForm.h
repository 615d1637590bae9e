// A status form factory that records every form it makes and what was done
// to it, installed for the lifetime of the object. ShowModal either answers
// ModalAnswer at once or, when ModalAnswer is 0, runs the thread's event
// loop until Close ends it with 8 (as the real modal window does).
// Main thread only.
#pragma once

#include "server/StatusFormIntf.h"

#include <QEventLoop>
#include <QStringList>

#include <memory>
#include <vector>

namespace testkit {

class TRecordingStatusForm final : public server::IStatusForm {
public:
    explicit TRecordingStatusForm(int32_t flags, int32_t modalAnswer) : Flags(flags), FModalAnswer(modalAnswer) {}

    QString GetCaption() override { return Caption; }
    void SetCaption(const QString& value) override { Caption = value; }
    QString GetInfo() override { return Info; }
    void SetInfo(const QString& value) override
    {
        Info = value;
        Calls << QStringLiteral("SetInfo:") + value;
    }
    bool GetProgressMode() override { return ProgressMode; }
    void SetProgressMode(bool value) override { ProgressMode = value; }
    int32_t GetProgressMax() override { return Max; }
    void SetProgressMax(int32_t value) override { Max = value; }
    int32_t GetProgressPosition() override { return Position; }
    void SetProgressPosition(int32_t value) override { Position = value; }
    int32_t ShowModal() override
    {
        Calls << QStringLiteral("ShowModal");
        if (FModalAnswer != 0)
            return FModalAnswer;
        FLoop = std::make_unique<QEventLoop>();
        const int32_t result = FLoop->exec();
        FLoop.reset();
        return result;
    }
    void Show() override { Calls << QStringLiteral("Show"); }
    void Hide() override { Calls << QStringLiteral("Hide"); }
    void Close() override
    {
        Calls << QStringLiteral("Close");
        if (FLoop)
            FLoop->exit(server::StatusCloseResult);
    }
    void setModal() override { Calls << QStringLiteral("setModal"); }
    void unsetModal() override { Calls << QStringLiteral("unsetModal"); }

    const int32_t Flags;
    QString Caption, Info;
    bool ProgressMode = true;
    int32_t Max = 0, Position = 0;
    QStringList Calls;

private:
    int32_t FModalAnswer;
    std::unique_ptr<QEventLoop> FLoop;
};

class TRecordingStatusForms final : public server::IStatusFormFactory {
public:
    explicit TRecordingStatusForms(int32_t modalAnswer = 0)
        : ModalAnswer(modalAnswer), FHook(server::StatusFormFactoryHook(), this)
    {}
    TRecordingStatusForms(const TRecordingStatusForms&) = delete;
    TRecordingStatusForms& operator=(const TRecordingStatusForms&) = delete;

    server::IStatusFormPtr Create(int32_t flags) override
    {
        auto form = std::make_shared<TRecordingStatusForm>(flags, ModalAnswer);
        Forms.push_back(form);
        return form;
    }

    int32_t ModalAnswer;
    std::vector<std::shared_ptr<TRecordingStatusForm>> Forms;

private:
    platform::TScopedHook<server::IStatusFormFactory> FHook;
};

} // namespace testkit
