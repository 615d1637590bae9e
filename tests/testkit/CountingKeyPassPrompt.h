// Stand-ins for the pass-phrase input box. CountingKeyPassPrompt answers
// every question with a fixed text and counts the questions;
// CancellingKeyPassPrompt first raises the silent abort, as a user interface
// does when the user cancels. Thread-safe.
#pragma once

#include "platform/Exception.h"
#include "server/KeyPassPrompt.h"

#include <atomic>
#include <mutex>

namespace testkit {

class CountingKeyPassPrompt : public server::IKeyPassPrompt {
public:
    explicit CountingKeyPassPrompt(QString answer) : FAnswer(std::move(answer)) {}
    bool Ask(const QString& caption, const QString& prompt, QString& value) override
    {
        std::lock_guard lock(FLock);
        ++FCount;
        FLastCaption = caption;
        FLastPrompt = prompt;
        value = FAnswer;
        return true;
    }
    int Count() const { return FCount.load(); }
    QString LastCaption() const
    {
        std::lock_guard lock(FLock);
        return FLastCaption;
    }
    QString LastPrompt() const
    {
        std::lock_guard lock(FLock);
        return FLastPrompt;
    }

private:
    mutable std::mutex FLock;
    QString FLastCaption;
    QString FLastPrompt;
    QString FAnswer;
    std::atomic<int> FCount{0};
};

// Cancels the first question, then answers with the given text.
class CancellingKeyPassPrompt : public server::IKeyPassPrompt {
public:
    explicit CancellingKeyPassPrompt(QString answer) : FAnswer(std::move(answer)) {}
    bool Ask(const QString&, const QString&, QString& value) override
    {
        if (!FCancelled.exchange(true))
            throw errors::EAbort();
        value = FAnswer;
        return true;
    }

private:
    std::atomic<bool> FCancelled{false};
    QString FAnswer;
};

} // namespace testkit
