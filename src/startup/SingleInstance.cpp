/*
 * Keeps all instance state in one function-local TInstanceState: the two callbacks, the activation
 * listener, the session-end watcher, the held mutexes and the session-ended flag.
 * IsAnotherInstanceRunning adds mutexes. InitSingleInstance creates the listener and watcher, and
 * only when an application object exists. HandleSessionEnd sets the flag once, and CheckSessionEnd
 * turns it into the silent abort.
 */
#include "startup/SingleInstance.h"

#include "platform/ActivationChannel.h"
#include "platform/Exception.h"
#include "platform/NamedMutex.h"
#include "platform/SessionEnd.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "support/FileVersionInfo.h"
#include "support/MessagePump.h"
#include "support/ProcessSettings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <memory>
#include <vector>

namespace startup {

namespace {

struct TInstanceState {
    std::function<void()> OnShutdown;
    std::function<void()> OnActivate;
    std::unique_ptr<platform::TActivationListener> Listener;
    std::unique_ptr<platform::TSessionEndWatcher> Watcher;
    // Each successful IsAnotherInstanceRunning(true) adds a mutex here. DoneSingleInstance leaves
    // them in place, so they are held until the process ends.
    std::vector<std::unique_ptr<platform::TNamedMutex>> Mutexes;
    bool SessionEnded = false;
};

TInstanceState& State()
{
    static TInstanceState state;
    return state;
}

void BringWindowsToFront()
{
    // Without a GUI application nothing is raised, but Activate still calls the activation
    // handler.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        if (window->windowStates() & Qt::WindowMinimized)
            window->showNormal();
        window->raise();
        window->requestActivate();
    }
}

void Activate()
{
    BringWindowsToFront();
    if (State().OnActivate)
        State().OnActivate();
}

} // namespace

QString InstanceName()
{
    QString suffix = support::AppName() + u'_' + support::InstancePrefix();
    // For example, the prefix "a\b" becomes "a_b" in the name.
    suffix.replace(u'\\', u'_');
    return QStringLiteral("Tesmar Soft Mutex: ") + suffix;
}

bool IsAnotherInstanceRunning(bool create)
{
    if (support::HasSwitch(QStringLiteral("/INSTANCE")))
        return false;
    const QString name = InstanceName();
    // An existing holder gives true without any attempt to create the mutex.
    if (platform::TNamedMutex::IsHeld(name))
        return true;
    if (!create)
        return false;
    auto mutex = platform::TNamedMutex::Create(name);
    // A refused Create counts as another instance holding the mutex.
    if (!mutex)
        return true;
    State().Mutexes.push_back(std::move(mutex));
    return false;
}

void SetShutdownCallback(std::function<void()> onShutdown) { State().OnShutdown = std::move(onShutdown); }

void SetActivationHandler(std::function<void()> onActivate) { State().OnActivate = std::move(onActivate); }

void InitSingleInstance()
{
    TInstanceState& state = State();
    // The flag is reset even when there is no application object, which makes the function return
    // before creating anything.
    state.SessionEnded = false;
    if (!QCoreApplication::instance())
        return;
    state.Listener = std::make_unique<platform::TActivationListener>(Activate);
    // Refused while another process of the same name listens: the instance
    // that is already running, or an updater that has not let go yet. The
    // channel becomes ours once that one lets go or ends.
    state.Listener->ListenWhenFree(InstanceName());
    // The watcher is created only once, while the listener is replaced on every call.
    if (!state.Watcher) {
        state.Watcher = std::make_unique<platform::TSessionEndWatcher>(
            [](platform::TSessionEndReason) { HandleSessionEnd(); });
    }
    // The system's shutdown order and its retry offer have no counterpart
    // here: the system tells every process of the session itself.
}

void ReleaseActivationChannel() { State().Listener.reset(); }

void DoneSingleInstance()
{
    TInstanceState& state = State();
    state.Listener.reset();
    state.Watcher.reset();
}

bool SessionEnded() { return State().SessionEnded; }

void HandleSessionEnd()
{
    TInstanceState& state = State();
    // The guard means repeated notices log once, call the shutdown callback once and quit once.
    if (state.SessionEnded)
        return;
    state.SessionEnded = true;
    support::WriteBootLog(QStringLiteral("System shutdown signal received."));
    if (state.OnShutdown)
        state.OnShutdown();
    support::WriteBootLog(support::AppName() + QStringLiteral(" Client ")
                          + support::TFileVersionInfo::GetExeVerStr(true) + QStringLiteral(" successfully quitted."));
    // There is a loop to quit only when an application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

void CheckSessionEnd()
{
    // Messages are pumped first so that a pending session-end notice is handled before the flag is
    // read.
    support::ProcessMessages();
    if (State().SessionEnded)
        errors::Abort();
}

} // namespace startup
