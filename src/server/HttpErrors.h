// Errors raised by the pooled HTTP library:
//  EHttpSocketError   - the exchange failed below HTTP (connect, send,
//                       receive, TLS). ErrorCode() is the socket error in the
//                       numbering the server errors are classified by
//                       (10053 aborted, 10054 reset, 10060 timed out: the
//                       stall limit, 10061 refused) when the
//                       failure is one of those, otherwise the system's own
//                       socket error code (0 when there is none); CurlCode()
//                       is libcurl's code.
//  EHttpProtocolError - the server answered with a status of 400 or above;
//                       the message is the whole status line and ErrorCode()
//                       the status.
#pragma once

#include "platform/Exception.h"

namespace server {

constexpr int WsaeConnAborted = 10053;
constexpr int WsaeConnReset = 10054;
constexpr int WsaeTimedOut = 10060;
constexpr int WsaeConnRefused = 10061;

class EHttpSocketError : public errors::Exception {
public:
    EHttpSocketError(const QString& message, int errorCode, int curlCode)
        : Exception(message), FErrorCode(errorCode), FCurlCode(curlCode)
    {}
    int ErrorCode() const { return FErrorCode; }
    int CurlCode() const { return FCurlCode; }
    QString ClassName() const override { return QStringLiteral("EHttpSocketError"); }

private:
    int FErrorCode;
    int FCurlCode;
};

class EHttpProtocolError : public errors::Exception {
public:
    EHttpProtocolError(const QString& statusLine, int status) : Exception(statusLine), FErrorCode(status) {}
    int ErrorCode() const { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EHttpProtocolError"); }

private:
    int FErrorCode;
};

} // namespace server
