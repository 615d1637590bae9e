#include "platform/Process.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform {

int64_t CurrentProcessId() { return int64_t(::getpid()); }

QStringList ProcessArguments()
{
    constexpr qint64 kMaxArgumentText = 4 << 20;
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.read(kMaxArgumentText);
    if (text.endsWith('\0'))
        text.chop(1);
    QStringList arguments;
    if (text.isEmpty())
        return arguments;
    for (const QByteArray& argument : text.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

bool TProcessStarter::StartDetached(const QString& program, const QStringList& arguments)
{
    QString path = program;
    path.replace(u'\\', u'/');
    return QProcess::startDetached(path, arguments);
}

namespace {
bool Alive(int64_t pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }
} // namespace

THook<IProcessStarter>& ProcessStarterHook()
{
    static TProcessStarter defaultStarter;
    static THook<IProcessStarter> hook(defaultStarter);
    return hook;
}

std::unique_ptr<TProcessHandle> TProcessHandle::Open(int64_t pid)
{
    if (pid <= 0 || !Alive(pid))
        return nullptr;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0 && errno == ESRCH)
        return nullptr;
    // Without a process descriptor (old kernels) the wait polls instead.
    return std::unique_ptr<TProcessHandle>(new TProcessHandle(pid, fd));
}

TProcessHandle::~TProcessHandle()
{
    if (FFd >= 0)
        ::close(FFd);
}

TProcessHandle::TWaitResult TProcessHandle::Wait(int timeoutMs)
{
    if (FFd >= 0) {
        pollfd p{FFd, POLLIN, 0};
        for (;;) {
            const int r = ::poll(&p, 1, timeoutMs);
            if (r > 0)
                return TWaitResult::Ended;
            if (r == 0)
                return TWaitResult::Timeout;
            if (errno != EINTR)
                return TWaitResult::Failed;
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Alive(FPid)) {
        if (std::chrono::steady_clock::now() >= end)
            return TWaitResult::Timeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return TWaitResult::Ended;
}

} // namespace platform
