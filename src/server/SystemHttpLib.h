// The HTTP library the system offers, behind the "WINHTTP" value of the
// "HttpLib" setting: Qt Network on Linux (HttpLibQt.h), the WinHTTP API on
// Windows. Either one serves a request per call with a fresh exchange
// object, behaves as HttpLibQt.h describes (no redirects, every HTTP status
// as a response, only http and https, the stall limit of StallLimit.h, the
// reply bound of ReplyLimit.h, errors::EComError with a WinHTTP result code
// of WinHttpCodes.h, SameError 901 for the cannot-connect and time-out
// codes), keeps only the client-certificate location of SSLConfigure (under
// a lock) and may be used from any thread.
//
// The WinHTTP library in particular:
//  - runs the exchange on the calling thread and blocks only that thread
//    (no event loop of its own); no connection outlives its exchange (but
//    for the proxy handshake of the user's own credentials, which ends with
//    the exchange's session);
//  - without a proxy in the record, uses the system's proxy settings; with
//    one ("host:port"; a port that is not a number means 80), goes through
//    it, authenticating as the logged-on user (Negotiate or NTLM, after a
//    407) when the record asks for that, else with the record's user name and
//    password (basic); a 407 that stays is returned like any status;
//  - trusts the server by the system's certificate store;
//  - takes the client certificate from a certificate-store location
//    "[CURRENT_USER|LOCAL_MACHINE\][store\]subject" (CURRENT_USER and MY by
//    default; the first certificate with a private key whose subject
//    contains the text), or from a file: PKCS#12 without a pass phrase, or PEM
//    text holding the certificate and its unencrypted key (converted in
//    memory, PemToPkcs12.h). A key imported from a file lives for the one
//    exchange. A location that gives no certificate with a key fails the
//    https exchange with the client-certificate-needed code 0x80072F0C
//    before anything is sent.
#pragma once

#include "server/HttpLib.h"

namespace server {

IfxHttpLibPtr CreateSystemHttpLib();

} // namespace server
