/*
 * Holds the updater's named mutex in a process-wide slot, and records whether the latest attempt
 * failed outright rather than finding the mutex already taken.
 */
#include "startup/UpdaterMutex.h"

#include "platform/NamedMutex.h"
#include "platform/OsError.h"
#include "support/BootLog.h"

namespace startup {

namespace {

std::unique_ptr<platform::TNamedMutex>& Holder()
{
    static std::unique_ptr<platform::TNamedMutex> mutex;
    return mutex;
}

bool& CannotBeMade()
{
    static bool cannotBeMade = false;
    return cannotBeMade;
}

} // namespace

bool AcquireUpdaterMutex()
{
    // A second call while the mutex is held succeeds and leaves the failure flag as it was.
    if (Holder())
        return true;
    platform::TNamedMutex::TCreateResult result;
    auto mutex = platform::TNamedMutex::Create(QString::fromUtf16(UpdaterMutexName), &result);
    // Captured before the boot log write, which could replace the system's last error.
    const platform::TOsError error = platform::LastOsError();
    Holder() = std::move(mutex);
    CannotBeMade() = result == platform::TNamedMutex::TCreateResult::Failed;
    if (CannotBeMade())
        support::WriteBootLog(QStringLiteral("Updater mutex cannot be created: ") + error.Text());
    return Holder() != nullptr;
}

void ReleaseUpdaterMutex() { Holder().reset(); }

bool UpdaterMutexHeld() { return Holder() != nullptr; }

bool UpdaterMutexCannotBeMade() { return CannotBeMade(); }

} // namespace startup
