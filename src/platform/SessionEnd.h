// The end of the user's session as the system announces it. On Linux the
// session manager (or systemd, or a closing terminal) sends SIGTERM or
// SIGHUP; they stand for the session-ending message of the main window.
//
// TSessionEndWatcher installs handlers for both signals that only write the
// signal number to a pipe (the self-pipe pattern, async-signal-safe); a
// socket notifier on the thread that created the watcher (the main thread)
// reads the pipe in its event loop and calls the watcher's callback there
// with the signal number.
// So the notice arrives whenever that thread pumps its messages, including
// the pumping of long waits.
//
// One watcher at a time (a second one raises errors::Exception). The
// destructor restores the handlers that were installed before. Received()
// tells, from any thread, whether a signal came since the watcher was made.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

class TSessionEndWatcher final : public QObject {
public:
    explicit TSessionEndWatcher(std::function<void(int signalNumber)> onSessionEnding, QObject* parent = nullptr);
    ~TSessionEndWatcher() override;

    static bool Received();

private:
    void ReadPipe();
    std::function<void(int)> FOnSessionEnding;
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace platform
