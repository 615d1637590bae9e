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

} // namespace

TSessionEndWatcher::TSessionEndWatcher(std::function<void(int)> onSessionEnding, QObject* parent)
    : QObject(parent), FOnSessionEnding(std::move(onSessionEnding))
{
    if (Installed)
        throw errors::Exception(QStringLiteral("A session end watcher is already installed"));
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot create the session end pipe"));
    ReceivedFlag = 0;
    FNotifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSessionEndWatcher::ReadPipe);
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
    delete FNotifier;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
    Installed = false;
}

bool TSessionEndWatcher::Received() { return ReceivedFlag != 0; }

void TSessionEndWatcher::ReadPipe()
{
    unsigned char buffer[16];
    for (;;) {
        const ssize_t n = ::read(Pipe[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (FOnSessionEnding)
                FOnSessionEnding(int(buffer[i]));
    }
}

} // namespace platform
