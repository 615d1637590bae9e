#include "startup/UpdaterMutex.h"

#include "platform/NamedMutex.h"
#include "support/BootLog.h"

#include <cerrno>
#include <cstring>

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
    Holder() = platform::TNamedMutex::Create(QString::fromUtf16(UpdaterMutexName), &result);
    if (result == platform::TNamedMutex::TCreateResult::Failed)
        support::WriteBootLog(QStringLiteral("Updater mutex cannot be created: ")
                              + QString::fromLocal8Bit(std::strerror(errno)));
    return Holder() != nullptr;
}

void ReleaseUpdaterMutex() { Holder().reset(); }

bool UpdaterMutexHeld() { return Holder() != nullptr; }

} // namespace startup
