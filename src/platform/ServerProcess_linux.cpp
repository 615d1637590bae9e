// Signals. A stop request is SIGINT (the console's interrupt) or SIGTERM (kill, the
// service manager, QProcess::terminate). Their handler only writes one byte
// into a pipe, which is all a signal handler may safely do; a thread of its
// own reads that byte and calls the stop function outside the handler, once.
// The handler is process-wide, so whichever thread the kernel picks to take
// the signal, the request arrives.
#include "platform/ServerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

int StopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(StopPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void CallWhenAskedToStop(std::function<void()> onStop)
{
    if (::pipe2(StopPipe, O_CLOEXEC) != 0)
        return;
    std::thread([onStop = std::move(onStop)] {
        char byte = 0;
        ssize_t n;
        do
            n = ::read(StopPipe[0], &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n == 1)
            onStop();
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace platform
