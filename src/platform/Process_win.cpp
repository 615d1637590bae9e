// Windows: the identifier is the process id (GetCurrentProcessId); the
// arguments are the command line the process was started with
// (GetCommandLineW), split by CommandLineToArgvW by the same rules the C
// runtime uses, so they arrive in full Unicode whatever the code page. A
// TProcessHandle holds a process handle opened only with SYNCHRONIZE; it is
// signalled when the process ends, so Wait is WaitForSingleObject. Holding
// the handle also keeps the id from being reused while it is open. Programs
// start through QProcess::startDetached, which gives the child no console
// and no handles of ours and never waits for it.
#include "platform/Process.h"

#include <QProcess>

#include <windows.h>

#include <shellapi.h>

namespace platform {

int64_t CurrentProcessId() { return int64_t(GetCurrentProcessId()); }

QStringList ProcessArguments()
{
    constexpr size_t kMaxArgumentChars = (4 << 20) / sizeof(wchar_t);
    const wchar_t* line = GetCommandLineW();
    if (!line)
        return {};
    std::wstring bounded(line, wcsnlen(line, kMaxArgumentChars));
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(bounded.c_str(), &count);
    if (!argv)
        return {};
    QStringList arguments;
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(argv[i]);
    LocalFree(argv);
    return arguments;
}

bool TProcessStarter::StartDetached(const QString& program, const QStringList& arguments)
{
    QString path = program;
    path.replace(u'/', u'\\');
    return QProcess::startDetached(path, arguments);
}

struct TProcessHandle::TImpl {
    explicit TImpl(HANDLE handle) : Handle(handle) {}
    ~TImpl() { CloseHandle(Handle); }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
    HANDLE Handle;
};

TProcessHandle::TProcessHandle(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

std::unique_ptr<TProcessHandle> TProcessHandle::Open(int64_t pid)
{
    if (pid <= 0 || pid > int64_t(MAXDWORD))
        return nullptr;
    HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!handle)
        return nullptr;
    // An id that names a process which has ended but whose handle someone
    // still holds opens too: it names no running process.
    if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::unique_ptr<TProcessHandle>(new TProcessHandle(std::make_unique<TImpl>(handle)));
}

TProcessHandle::~TProcessHandle() = default;

TProcessHandle::TWaitResult TProcessHandle::Wait(int timeoutMs)
{
    const DWORD timeout = timeoutMs < 0 ? INFINITE : DWORD(timeoutMs);
    switch (WaitForSingleObject(FImpl->Handle, timeout)) {
    case WAIT_OBJECT_0:
        return TWaitResult::Ended;
    case WAIT_TIMEOUT:
        return TWaitResult::Timeout;
    default:
        return TWaitResult::Failed;
    }
}

} // namespace platform
