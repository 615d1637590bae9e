// Linux: the identifier is the pid; the arguments come from
// /proc/self/cmdline in the locale's encoding. A TProcessHandle holds a
// pidfd (pidfd_open), which becomes readable when the process ends, so Wait
// polls it; on kernels without pidfds it falls back to probing the pid with
// kill(pid, 0) every 20 ms. Programs start through QProcess::startDetached.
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

struct TProcessHandle::TImpl {
    TImpl(int64_t pid, int fd) : Pid(pid), Fd(fd) {}
    ~TImpl()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
    int64_t Pid;
    int Fd; // -1 without a process descriptor
};

TProcessHandle::TProcessHandle(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

std::unique_ptr<TProcessHandle> TProcessHandle::Open(int64_t pid)
{
    if (pid <= 0 || !Alive(pid))
        return nullptr;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0 && errno == ESRCH)
        return nullptr;
    // Without a process descriptor (old kernels) the wait polls instead.
    return std::unique_ptr<TProcessHandle>(new TProcessHandle(std::make_unique<TImpl>(pid, fd)));
}

TProcessHandle::~TProcessHandle() = default;

TProcessHandle::TWaitResult TProcessHandle::Wait(int timeoutMs)
{
    if (FImpl->Fd >= 0) {
        pollfd p{FImpl->Fd, POLLIN, 0};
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
    while (Alive(FImpl->Pid)) {
        if (std::chrono::steady_clock::now() >= end)
            return TWaitResult::Timeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return TWaitResult::Ended;
}

} // namespace platform
