// The TLS context of an omniORB ORB (its SSL transport, omnisslTP):
// certificate and private key from separate PEM files, the key possibly
// protected by a pass phrase, peers verified against a CA file. Installed as
// omniORB's process-wide context before ORB_init; the ORB reads the files
// when it starts. Failures to read them raise CORBA::INITIALIZE from
// ORB_init. Used by the server interface library (client side) and the
// reference server (server side, where a peer without a certificate is
// refused when requireClientCertificate is set).
#pragma once

#include <string>

namespace servintf {

void InstallOrbSslContext(const std::string& caFile, const std::string& certificateFile,
                          const std::string& privateKeyFile, const std::string& keyPassword,
                          bool requireClientCertificate = true);

} // namespace servintf
