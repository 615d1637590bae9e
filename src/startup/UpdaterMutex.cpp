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

} // namespace

bool AcquireUpdaterMutex()
{
    if (Holder())
        return true;
    platform::TNamedMutex::TCreateResult result;
    auto mutex = platform::TNamedMutex::Create(QString::fromUtf16(UpdaterMutexName), &result);
    const platform::TOsError error = platform::LastOsError();
    Holder() = std::move(mutex);
    if (result == platform::TNamedMutex::TCreateResult::Failed)
        support::WriteBootLog(QStringLiteral("Updater mutex cannot be created: ") + error.Text());
    return Holder() != nullptr;
}

void ReleaseUpdaterMutex() { Holder().reset(); }

bool UpdaterMutexHeld() { return Holder() != nullptr; }

} // namespace startup
