// Processes: the own identifier and arguments, waiting for another process by its
// identifier, and starting a program detached.
//
// IProcessStarter is how the program starts other programs; the
// process-wide starter (ProcessStarterHook(), see Hook.h) defaults to
// TProcessStarter (a detached start that neither waits nor reports the
// child's fate). A test may install another. TProcessHandle is owned by its
// creator.
#pragma once

#include "platform/Hook.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace platform {

int64_t CurrentProcessId();

// The arguments the process was started with, argument 0 (the executable)
// first, as the kernel keeps them; readable before any application object
// exists. At most 4 MiB of argument text is read. Thread-safe.
QStringList ProcessArguments();

class IProcessStarter {
public:
    virtual ~IProcessStarter() = default;
    // Starts `program` with `arguments` without waiting; false when the
    // program could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
};

class TProcessStarter final : public IProcessStarter {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override;
};

THook<IProcessStarter>& ProcessStarterHook();
// The current starter.
inline IProcessStarter& ProcessStarter() { return ProcessStarterHook().Get(); }

// A running process opened only to wait for its end.
class TProcessHandle {
public:
    enum class TWaitResult { Ended, Timeout, Failed };

    // Null when no process has this identifier (or it cannot be watched).
    static std::unique_ptr<TProcessHandle> Open(int64_t pid);
    ~TProcessHandle();
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    TWaitResult Wait(int timeoutMs);

private:
    TProcessHandle(int64_t pid, int fd) : FPid(pid), FFd(fd) {}
    int64_t FPid;
    int FFd;
};

} // namespace platform
