// A stand-in for the pass-phrase input box: answers every question with a
// fixed text and counts the questions. Thread-safe.
#pragma once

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
    QString LastCaption() const { std::lock_guard lock(FLock); return FLastCaption; }
    QString LastPrompt() const { std::lock_guard lock(FLock); return FLastPrompt; }

private:
    mutable std::mutex FLock;
    QString FLastCaption;
    QString FLastPrompt;
    QString FAnswer;
    std::atomic<int> FCount{0};
};

} // namespace testkit
