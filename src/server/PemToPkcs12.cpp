/*
 * Turns PEM text that holds a private key and certificates into DER-encoded PKCS#12 bytes. The key
 * is read through one memory reader, and the certificates through a second one over the same
 * bytes. The first certificate matching the key becomes the bundle's own certificate, and the rest
 * form the chain. The bundle uses an empty password, and any failure gives empty bytes.
 */
#include "server/PemToPkcs12.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace server {

namespace {

// Binds an OpenSSL free function as a unique_ptr deleter.
template <typename T, void (*Free)(T*)> struct TOpenSslFree {
    void operator()(T* p) const { Free(p); }
};
using TBio = std::unique_ptr<BIO, TOpenSslFree<BIO, BIO_free_all>>;
using TKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TOpenSslFree<X509, X509_free>>;
using TPkcs12 = std::unique_ptr<PKCS12, TOpenSslFree<PKCS12, PKCS12_free>>;

struct TCertStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using TCertStack = std::unique_ptr<STACK_OF(X509), TCertStackFree>;

// An encrypted key is not opened: no pass phrase is asked for on any
// console.
int NoPassPhrase(char*, int, int, void*) { return -1; }

// A read-only memory reader over pem's bytes; pem must outlive it.
TBio ReaderOf(const QByteArray& pem) { return TBio(BIO_new_mem_buf(pem.constData(), int(pem.size()))); }

} // namespace

QByteArray Pkcs12FromPem(const QByteArray& pem)
{
    // The limit follows from BIO_new_mem_buf taking an int length.
    if (pem.isEmpty() || pem.size() > INT_MAX)
        return {};
    TKey key;
    {
        const TBio bio = ReaderOf(pem);
        if (bio)
            key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, &NoPassPhrase, nullptr));
    }
    TCertStack chain(sk_X509_new_null());
    TCert own;
    {
        const TBio bio = ReaderOf(pem);
        // Reading stops at the first failed certificate read, and no certificate is read at all
        // without a key.
        while (bio && chain && key) {
            TCert cert(PEM_read_bio_X509(bio.get(), nullptr, &NoPassPhrase, nullptr));
            if (!cert)
                break;
            // Only the first certificate matching the key becomes the own certificate; the chain
            // takes over each pushed certificate.
            if (!own && X509_check_private_key(cert.get(), key.get()) == 1)
                own = std::move(cert);
            else if (sk_X509_push(chain.get(), cert.get()) > 0)
                cert.release();
        }
    }
    // Clears the error the last failed PEM read leaves queued.
    ERR_clear_error();
    if (!key || !own)
        return {};
    // Builds the bundle with an empty password and the key protected by triple-DES; -1 leaves the
    // certificates unencrypted, and the MAC uses 1 iteration.
    const TPkcs12 p12(PKCS12_create("", nullptr, key.get(), own.get(), chain.get(),
                                    NID_pbe_WithSHA1And3_Key_TripleDES_CBC, -1, PKCS12_DEFAULT_ITER, 1, 0));
    if (!p12) {
        ERR_clear_error();
        return {};
    }
    // Two passes: the first call gives the size, the second writes into the buffer.
    const int size = i2d_PKCS12(p12.get(), nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_PKCS12(p12.get(), &out) != size)
        return {};
    return der;
}

} // namespace server
