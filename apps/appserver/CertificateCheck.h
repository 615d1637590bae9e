// CertificateCheck: the checks of a certificate login. The client sends its
// certificate as base64 DER text and a key phrase signed with the
// certificate's private key (base64 of a SHA-256 signature). The certificate
// must parse, be issued by the configured client CA (when one is set) and be
// within its validity; the signature must verify with its public key.
// Failures throw TTaskError with codes::Certificate. Thread-safe.
#pragma once

#include <string>

namespace appserver {

struct TCertificateInfo {
    std::string SerialHex; // upper-case hexadecimal serial number
};

TCertificateInfo CheckCertificate(const std::string& base64Der, const std::string& caFile);
void CheckSignedPhrase(const std::string& base64Der, const std::string& phrase, const std::string& base64Signature);

} // namespace appserver
