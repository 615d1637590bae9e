#include "server/HttpLibCurl.h"

#include "server/CurlClientPool.h"
#include "server/HttpErrors.h"

namespace server {

namespace {

class TCurlHttpLib : public IfxHttpLib {
public:
    IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& params) override
    {
        const TCurlClientPool::TLease lease = FPool.Acquire();
        return lease.Client().DoRequest(params);
    }

    bool SameError(const std::exception& error, int errCode) override
    {
        if (errCode != HttpErrCannotConnect)
            return false;
        const auto* socketError = dynamic_cast<const EHttpSocketError*>(&error);
        if (!socketError)
            return false;
        const int code = socketError->ErrorCode();
        return code == WsaeConnAborted || code == WsaeConnReset || code == WsaeConnRefused || code == WsaeTimedOut;
    }

    // The library uses the system's OpenSSL as linked into the program, so
    // there is no folder of TLS libraries to point at here; only the
    // certificate values are kept, for clients made from now on.
    void SSLConfigure(const QString& userCertFile, const QString& userCertPassFile, const QString& userCertPass,
                      const QString& caCertFile) override
    {
        FPool.SetCertSettings(TCertSettings{userCertFile, userCertPassFile, userCertPass, caCertFile});
    }

private:
    TCurlClientPool FPool;
};

} // namespace

IfxHttpLibPtr CreateCurlHttpLib() { return std::make_shared<TCurlHttpLib>(); }

} // namespace server
