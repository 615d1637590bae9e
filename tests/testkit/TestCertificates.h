// Certificates for TLS tests, made at test time with the openssl tool in a
// folder the caller owns: a CA, a server certificate for 127.0.0.1 signed by
// it, and a client certificate signed by it with its key in three forms
// (encrypted PEM with ClientKeyPass, PEM with the plain key appended to the
// certificate, PKCS#12 without a pass phrase). EC keys keep it fast.
#pragma once

#include <QString>

namespace testkit {

struct TestCertificates {
    QString CaCert;
    QString ServerCert;
    QString ServerKey;
    QString ClientCert;
    QString ClientKeyEncrypted;
    QString ClientKeyPass;
    QString ClientPem;
    QString ClientP12;

    // Raises nothing; a failing openssl run fails the current test.
    static TestCertificates Generate(const QString& folder);
};

} // namespace testkit
