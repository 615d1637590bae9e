// Processes: the own identifier and arguments, waiting for another process by its
// identifier, and starting a program detached. A process identifier is the
// system's number for a running process (0 and negative numbers name none).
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
// first, as the system keeps them, in full Unicode; readable before any application object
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

    // Waits up to timeoutMs for the process to end; Ended at once when it has.
    TWaitResult Wait(int timeoutMs);

private:
    struct TImpl; // the system's handle of the process
    explicit TProcessHandle(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
};

} // namespace platform
