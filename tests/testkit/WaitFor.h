// Polls a condition until it holds or the time runs out, sleeping between
// tries (no event pumping: for conditions another process makes true).
#pragma once

#include <QDeadlineTimer>
#include <QThread>

namespace testkit {

template <class Pred> bool WaitFor(Pred pred, int ms, int stepMs = 20)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(stepMs);
    }
    return true;
}

} // namespace testkit
