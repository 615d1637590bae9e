// A client certificate kept as PEM text (the certificate, any chain
// certificates and the unencrypted private key, in any order, as the "WINHTTP"
// libraries accept it) turned into a PKCS#12 blob with an empty pass phrase,
// the form the system's certificate import takes. The certificate that
// matches the key is the blob's own; the others go along as its chain. The
// key is protected with SHA-1/3DES, which every system's import reads.
//
// Pkcs12FromPem returns the DER bytes, or an empty array when the text holds
// no certificate, no key, an encrypted key (nobody is asked for a pass
// phrase) or a key that matches none of the certificates. Raises nothing;
// any thread.
#pragma once

#include <QByteArray>

namespace server {

// The text is read up to its size (no terminator needed).
QByteArray Pkcs12FromPem(const QByteArray& pem);

} // namespace server
