// Identity of a program instance, its activation message and the end of the
// user's session (the hand-off side of the main window).
//
// InstanceName = "Tesmar Soft Mutex: " + (AppName + "_" + InstancePrefix,
// every backslash replaced by "_").
//
// IsAnotherInstanceRunning(create): false at once with "/INSTANCE"; true when
// a process holds the instance mutex; otherwise, with create, this process
// takes the mutex and keeps it until it ends (false), or is refused (true).
//
// InitSingleInstance (needs the application object; main thread): listens
// for the activation message under InstanceName, whose arrival brings the
// program's visible top-level windows to the front (restored when
// minimised) and then calls the activation handler, if one was set; while
// another process has that channel, it takes it over as soon as that one
// lets go of it or ends; and watches for the end of the session (SIGTERM, SIGHUP),
// which writes "System shutdown signal received.", calls the shutdown
// callback, writes AppName + " Client " + version + " successfully
// quitted." and asks the message loop to end. From then on SessionEnded()
// is true: long waits end with the silent abort and no client is restarted.
// Without an application object only the instance name is set.
// ReleaseActivationChannel lets go of the channel (and stops waiting for
// it): the updater does so before it starts the client, whose channel it
// is. DoneSingleInstance undoes it all (module shutdown).
//
// Main thread only.
#pragma once

#include <QString>

#include <functional>

namespace startup {

QString InstanceName();

bool IsAnotherInstanceRunning(bool create);

void SetShutdownCallback(std::function<void()> onShutdown);
void SetActivationHandler(std::function<void()> onActivate);
void InitSingleInstance();
void ReleaseActivationChannel();
void DoneSingleInstance();

// The session-end notice has been handled.
bool SessionEnded();
// The same handling as the session-end notice (for the window side and
// tests).
void HandleSessionEnd();
// Ends a wait when the session is ending: pumps pending messages, then
// raises the silent abort if the session ended.
void CheckSessionEnd();

} // namespace startup
