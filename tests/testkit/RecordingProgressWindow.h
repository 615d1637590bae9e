// A progress window that records what the engine shows, for engine tests.
// TRecordingProgressWindows is installed as the process-wide factory for its
// lifetime; every window it makes writes to its one log (Log), which
// outlives the windows. Main thread only.
#pragma once

#include "update/ProgressWindow.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace testkit {

struct TProgressLog {
    QString Caption;
    QString StatusText;
    int Max = -1;
    int Position = 0;
    QStringList Statuses;
    int Shown = 0;
    int Closed = 0;
    // Called with every status after it is recorded: lets a test change the
    // folder while an update runs.
    std::function<void(const QString&)> OnStatus;
};

class TRecordingProgressWindow final : public update::IProgressWindow {
public:
    explicit TRecordingProgressWindow(std::shared_ptr<TProgressLog> log) : FLog(std::move(log)) {}
    void SetCaption(const QString& caption) override { FLog->Caption = caption; }
    void SetStatusText(const QString& text) override { FLog->StatusText = text; }
    void SetMax(int max) override { FLog->Max = max; }
    int Max() const override { return FLog->Max; }
    int Position() const override { return FLog->Position; }
    void SetStatus(const QString& text) override
    {
        ++FLog->Position;
        FLog->StatusText = text;
        FLog->Statuses << text;
        if (FLog->OnStatus)
            FLog->OnStatus(text);
    }
    void Show() override { ++FLog->Shown; }
    void Close() override { ++FLog->Closed; }

private:
    std::shared_ptr<TProgressLog> FLog;
};

class TRecordingProgressWindows final : public update::IProgressWindowFactory {
public:
    std::unique_ptr<update::IProgressWindow> Create() override
    {
        return std::make_unique<TRecordingProgressWindow>(Log);
    }

    const std::shared_ptr<TProgressLog> Log = std::make_shared<TProgressLog>();

private:
    platform::TScopedHook<update::IProgressWindowFactory> FInstalled{update::ProgressWindowFactoryHook(), this};
};

} // namespace testkit
