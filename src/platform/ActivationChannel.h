// The activation message between instances of one program: the running
// instance listens on a local channel named after the instance
// (LocalChannel.h, reachable by this user only); a process that finds the
// instance running sends it one message, and the listener calls its
// handler, which brings its window to the front.
//
// The message is the fixed text "ACTIVATE\n". The listener reads at most
// that many bytes from a connection and drops a connection that sends
// anything else or stays silent for 5 seconds.
//
// TActivationListener lives on the thread that runs its event loop (the main
// thread); the handler is called there. Listen takes over a channel left
// by a process that died, but never one that a live listener answers on.
// ListenWhenFree listens as Listen does and, while it is refused, tries
// again once a second from the event loop, so the channel becomes this
// listener's as soon as the one that had it closes or ends; Close stops
// the trying. SendActivationMessage blocks the calling thread up to
// timeoutMs, trying again while the name cannot be had or the connection
// is refused (a listener between two connections may refuse one for a
// moment); once connected, the message is sent once.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QTimer;

namespace platform {

class TActivationListener final : public QObject {
public:
    explicit TActivationListener(std::function<void()> onActivate, QObject* parent = nullptr);
    ~TActivationListener() override;

    // False when a live listener already has the name or the channel cannot
    // be made.
    bool Listen(const QString& instanceName);
    // True when listening now; otherwise it keeps trying (see above).
    bool ListenWhenFree(const QString& instanceName);
    void Close();
    bool IsListening() const;

private:
    void Accept();
    bool TryListen(const QString& instanceName);

    std::function<void()> FOnActivate;
    QLocalServer* FServer = nullptr;
    QTimer* FRetry = nullptr; // while ListenWhenFree waits for the channel
};

// True when a listener took the message.
bool SendActivationMessage(const QString& instanceName, int timeoutMs = 2000);

} // namespace platform
