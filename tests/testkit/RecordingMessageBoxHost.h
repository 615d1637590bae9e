// A message-box host that shows nothing: it records every box (caption, text,
// flags) and answers with a scripted button (mb::IdOk unless told otherwise).
// Installed as the process-wide host for the object's lifetime (main thread,
// tests only).
#pragma once

#include "support/MessageBox.h"

#include <QList>
#include <QString>

namespace testkit {

class RecordingMessageBoxHost final : public support::IMessageBoxHost {
public:
    struct Box {
        QString Caption;
        QString Text;
        int Flags;
    };

    RecordingMessageBoxHost() = default;
    RecordingMessageBoxHost(const RecordingMessageBoxHost&) = delete;
    RecordingMessageBoxHost& operator=(const RecordingMessageBoxHost&) = delete;

    int ShowMessageBox(const QString& caption, const QString& text, int flags) override
    {
        Boxes.append({caption, text, flags});
        return Answer;
    }

    QList<Box> Boxes;
    int Answer = support::mb::IdOk;

private:
    platform::TScopedHook<support::IMessageBoxHost> FInstalled{support::MessageBoxHostHook(), this};
};

} // namespace testkit
