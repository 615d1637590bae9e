// Linux: the session manager (or systemd, when the session or the system
// stops) sends SIGTERM, and a closing terminal or session leader sends
// SIGHUP. SIGHUP is reported as LogOff; SIGTERM as Terminated, because Linux
// does not say whether a logout, a shutdown or someone else sent it. Linux
// never reports Shutdown.
//
// The watcher installs handlers for both signals that only write the signal
// number to a pipe (the self-pipe pattern, async-signal-safe); a socket
// notifier on the thread that created the watcher reads the pipe in its
// event loop and calls the callback there. The destructor restores the
// handlers that were installed before.
#include "platform/SessionEnd.h"

#include "platform/PlatformErrors.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

int Pipe[2] = {-1, -1};
struct sigaction Previous[2];
bool Installed = false;
volatile std::sig_atomic_t ReceivedFlag = 0;

extern "C" void OnSessionSignal(int signalNumber)
{
    const int savedErrno = errno;
    ReceivedFlag = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(Pipe[1], &byte, 1);
    errno = savedErrno;
}

TSessionEndReason ReasonOf(int signalNumber)
{
    return signalNumber == SIGHUP ? TSessionEndReason::LogOff : TSessionEndReason::Terminated;
}

} // namespace

struct TSessionEndWatcher::TImpl {
    QSocketNotifier* Notifier = nullptr; // owned by the watcher (its QObject parent)
};

TSessionEndWatcher::TSessionEndWatcher(std::function<void(TSessionEndReason)> onSessionEnding, QObject* parent)
    : QObject(parent), FOnSessionEnding(std::move(onSessionEnding)), FImpl(std::make_unique<TImpl>())
{
    if (Installed)
        throw errors::Exception(QStringLiteral("A session end watcher is already installed"));
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot create the session end pipe"));
    ReceivedFlag = 0;
    FImpl->Notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(FImpl->Notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char buffer[16];
        for (;;) {
            const ssize_t n = ::read(Pipe[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                if (FOnSessionEnding)
                    FOnSessionEnding(ReasonOf(int(buffer[i])));
        }
    });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = OnSessionSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &Previous[i]);
    }
    Installed = true;
}

TSessionEndWatcher::~TSessionEndWatcher()
{
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &Previous[i], nullptr);
    delete FImpl->Notifier;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
    Installed = false;
}

bool TSessionEndWatcher::Received() { return ReceivedFlag != 0; }

} // namespace platform
