// TWinHttpLibBase: what the "WINHTTP" libraries (SystemHttpLib.h, HttpLibQt.h)
// share as IfxHttpLib: SameError knows the one category 901 by the
// cannot-connect and time-out codes (WinHttpCodes.h), and SSLConfigure keeps
// only the client-certificate location, under a lock, for requests made
// later. Any thread.
#pragma once

#include "server/HttpLib.h"

#include <mutex>

namespace server {

class TWinHttpLibBase : public IfxHttpLib {
public:
    bool SameError(const std::exception& error, int errCode) override;
    void SSLConfigure(const QString& userCertFile, const QString& userCertPassFile, const QString& userCertPass,
                      const QString& caCertFile) override;

protected:
    QString ClientCertLocation() const;

private:
    mutable std::mutex FLock;
    QString FClientCertLocation;
};

} // namespace server
