// TQtHttpLib: the per-request HTTP library ("WINHTTP" in the "HttpLib" setting), built
// on QtNetwork.
//
// Every request gets a fresh network access manager and request, run to the
// end in a local event loop on a short-lived thread of its own while the
// calling thread waits (the caller's own events are not processed
// meanwhile): no redirects, no time-out but the stall limit (StallLimit.h:
// an exchange that receives and sends nothing for that long is aborted and
// fails with the time-out code, so SameError 901 takes it), Accept-Encoding
// "identity", the content type, cookies and custom headers of the record, and
// a named proxy with either the user's own credentials or a user name and
// password. Every HTTP status comes back as a response. Only http and https
// URLs are served (the URL may come from settings a server publishes): any
// other scheme, a local file's included, fails with the unrecognised-scheme
// code 0x80072EE6 before anything is opened.
//
// SSLConfigure keeps only the client-certificate location: here the path of a
// PKCS#12 file (no pass phrase) or of a PEM file holding the certificate and
// its unencrypted private key. Peer verification uses the system's trusted
// roots.
//
// Failures raise errors::EComError carrying the matching WinHTTP result code
// (WinHttpCodes.h), with "\rError code: " and that code in decimal appended
// to the message;
// also a connection that drops after the headers, in the middle of the body.
// SameError 901 (the server cannot be reached) recognises the cannot-connect
// code 0x80072EFD (connection refused, host or network unreachable) and the
// time-out code 0x80072EE2. A reply past MaxReplyBytes (ReplyLimit.h) is
// given up at once with its ENError. Its only state, the client-certificate
// location, is kept under a lock; any thread may use the library.
#pragma once

#include "server/HttpLib.h"
#include "server/WinHttpCodes.h"

#include <QNetworkReply>

namespace server {

// The WinHTTP result code raised for a failed reply.
int32_t QtReplyErrorCode(QNetworkReply::NetworkError error);

IfxHttpLibPtr CreateQtHttpLib();

} // namespace server
