// IfxHttpLib: one HTTP library behind the request layer.
//
// DoRequest performs exactly one exchange as described by the record, never
// following redirects, and fails by raising. SameError tells whether an error
// raised by DoRequest belongs to a category; the one category in use is
// HttpErrCannotConnect (901): the server cannot be reached. SSLConfigure sets
// the client certificate, its private-key file, the key's pass phrase and the
// trusted-roots file for requests made later.
//
// Libraries are shared (std::shared_ptr) and, unless stated otherwise by an
// implementation, safe for requests from several threads at once.
#pragma once

#include "server/HttpRequestParams.h"
#include "server/HttpResponse.h"

#include <exception>
#include <memory>

namespace server {

constexpr int HttpErrCannotConnect = 901;

class IfxHttpLib {
public:
    virtual ~IfxHttpLib() = default;
    virtual IfxHttpResponsePtr DoRequest(const TfxHttpRequestParams& params) = 0;
    virtual bool SameError(const std::exception& error, int errCode) = 0;
    virtual void SSLConfigure(const QString& userCertFile, const QString& userCertPassFile, const QString& userCertPass,
                              const QString& caCertFile) = 0;
};

using IfxHttpLibPtr = std::shared_ptr<IfxHttpLib>;

} // namespace server
