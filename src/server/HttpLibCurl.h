// TCurlHttpLib: the pooled HTTP library ("INDY", the default of the
// "HttpLib" setting), built on libcurl with the system's OpenSSL.
//
// The library keeps a pool of reusable HTTP clients (TCurlClientPool in
// CurlClientPool.h; each a TCurlHttpClient of CurlHttpClient.h: one libcurl
// easy handle holding one TCP/TLS connection). A request takes the last free client
// of the pool under the pool's lock, or adds a new one, and marks it busy
// before the lock is released, so concurrent requests never share a client;
// the pool grows to the largest number of requests that ran at once and lives
// as long as the library.
//
// Each client serves only "http:" and "https:" URLs, speaks HTTP/1.1, never
// follows redirects, sends Accept "*/*", empties its cookie store at the
// start of every request, and for "https:"
// URLs uses TLS 1.2 only with peer (and host name) verification, the client
// certificate and private key of SSLConfigure and the trusted roots of its
// CA file. The certificate settings are copied into a client when it is made;
// later SSLConfigure calls reach only clients made afterwards. When the key
// needs a pass phrase and none is configured, the process-wide prompt
// (server::KeyPassPrompt(), read at the time of asking) is asked once per
// pooled client (on the requesting thread); an error the prompt raises (the
// user cancelled) ends the request as it is, and the client asks again on
// its next request.
//
// Failures raise: EHttpSocketError below HTTP (SameError 901 for refused,
// reset and aborted connections and for an exchange that received nothing
// for the stall limit, StallLimit.h), EHttpProtocolError for statuses of 400 and
// above (message: the status line), errors::Exception for a GET with a body
// ("not impemented") and for other methods. A failed request leaves its client
// in the pool, free, and reconnecting on its next use.
#pragma once

#include "server/HttpLib.h"

namespace server {

IfxHttpLibPtr CreateCurlHttpLib();

} // namespace server
