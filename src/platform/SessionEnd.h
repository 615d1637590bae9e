// The end of the user's session as the system announces it to the program:
// the user logs off, the system shuts down, or the system asks the program
// to end. It stands for the session-ending message of the main window.
//
// TSessionEndWatcher is created on the main thread and calls its callback
// there, from that thread's event loop, with the reason the system gave. So
// the notice arrives whenever that thread pumps its messages, including the
// pumping of long waits. The system may end the process soon after the
// callback has returned: what must be saved is saved in the callback (or
// before it returns), never later. The callback may come more than once.
//
// One watcher at a time (a second one raises errors::Exception; a failure to
// set up the watch raises errors::EOSError). The destructor gives the
// system's notices back to whatever received them before. Received() tells,
// from any thread, whether a notice came since the watcher was made.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Why the session ends, as far as the system tells.
enum class TSessionEndReason {
    LogOff, // the user's session ends: the user logs off, or the session goes away
    Shutdown, // the system shuts down or restarts
    Terminated, // the system or the session's manager asks the program to end, without saying why
};

class TSessionEndWatcher final : public QObject {
public:
    explicit TSessionEndWatcher(std::function<void(TSessionEndReason reason)> onSessionEnding,
                                QObject* parent = nullptr);
    ~TSessionEndWatcher() override;

    static bool Received();

private:
    struct TImpl; // the system's channel of session-end notices
    std::function<void(TSessionEndReason)> FOnSessionEnding;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace platform
