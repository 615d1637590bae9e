/*
 * Installs omniORB's process-wide SSL context as a subclass that loads a certificate chain and a
 * PEM private key from separate files. The key may be protected by a pass phrase, TLS 1.2 is the
 * lowest protocol allowed, and whether a peer certificate is required is configurable. The file
 * names live in a private base class so that sslContext, built second, can take pointers into
 * them. The overridden hooks replace sslContext's own steps for the certificate, the key, the
 * protocol versions and the verify mode.
 */
#include "OrbSslContext.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/sslContext.h>

#include <cstring>

namespace servintf {

namespace {

struct TSslFiles {
    std::string CAFile, CertificateFile, PrivateKeyFile, KeyPassword;
    bool RequirePeer = true;
};

// This is OpenSSL's pass-phrase callback: it copies at most size bytes of the password, with no
// terminator, and returns the count copied. For example, a 40-byte password with size 32 gives 32.
int PasswordCallback(char* buffer, int size, int, void* userData)
{
    const auto* files = static_cast<const TSslFiles*>(userData);
    const int length = static_cast<int>(std::min<size_t>(files->KeyPassword.size(), size_t(size)));
    std::memcpy(buffer, files->KeyPassword.data(), size_t(length));
    return length;
}

// The files live in a base constructed before sslContext, which keeps
// pointers to them.
class TOrbSslContext : private TSslFiles, public sslContext {
public:
    explicit TOrbSslContext(TSslFiles files)
        : TSslFiles(std::move(files)), sslContext(CAFile.c_str(), PrivateKeyFile.c_str(), KeyPassword.c_str())
    {}

protected:
    void set_certificate() override
    {
        if (CertificateFile.empty())
            return;
        if (SSL_CTX_use_certificate_chain_file(get_SSL_CTX(), CertificateFile.c_str()) != 1)
            throw CORBA::INITIALIZE(0, CORBA::COMPLETED_NO);
    }
    void set_privatekey() override
    {
        if (PrivateKeyFile.empty())
            return;
        SSL_CTX* ctx = get_SSL_CTX();
        SSL_CTX_set_default_passwd_cb(ctx, PasswordCallback);
        // The cast yields the address of the TSslFiles base, which is exactly what
        // PasswordCallback casts userData back to.
        SSL_CTX_set_default_passwd_cb_userdata(ctx, static_cast<TSslFiles*>(this));
        // SSL_CTX_check_private_key confirms that the key matches the certificate loaded by
        // set_certificate.
        if (SSL_CTX_use_PrivateKey_file(ctx, PrivateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(ctx) != 1)
            throw CORBA::INITIALIZE(0, CORBA::COMPLETED_NO);
    }
    void set_supported_versions() override { SSL_CTX_set_min_proto_version(get_SSL_CTX(), TLS1_2_VERSION); }
    int set_verify_mode() override
    {
        // When RequirePeer is false, a peer may connect without a certificate, but any certificate
        // it does send is still verified.
        return RequirePeer ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER;
    }
};

} // namespace

void InstallOrbSslContext(const std::string& caFile, const std::string& certificateFile,
                          const std::string& privateKeyFile, const std::string& keyPassword,
                          bool requireClientCertificate)
{
    // The context of an earlier ORB is left alone: a destroyed ORB may still
    // refer to it.
    sslContext::singleton = new TOrbSslContext(
        TSslFiles{caFile, certificateFile, privateKeyFile, keyPassword, requireClientCertificate});
}

} // namespace servintf
