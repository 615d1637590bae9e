#include "server/WinHttpLibBase.h"

#include "server/WinHttpCodes.h"

namespace server {

// The server cannot be reached: the connection refused, the host
// unreachable, or no answer in time.
bool TWinHttpLibBase::SameError(const std::exception& error, int errCode)
{
    return errCode == HttpErrCannotConnect && IsWinHttpCannotConnect(error);
}

void TWinHttpLibBase::SSLConfigure(const QString& userCertFile, const QString&, const QString&, const QString&)
{
    std::lock_guard lock(FLock);
    FClientCertLocation = userCertFile;
}

QString TWinHttpLibBase::ClientCertLocation() const
{
    std::lock_guard lock(FLock);
    return FClientCertLocation;
}

} // namespace server
