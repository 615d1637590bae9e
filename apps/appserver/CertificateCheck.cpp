/*
 * Checks a client certificate and a SHA-256-signed key phrase with OpenSSL; both entry points
 * parse base64 DER into an X509 freed by its unique_ptr, and every failure leaves through Refuse
 * as a TTaskError with codes::Certificate.
 */
#include "CertificateCheck.h"

#include "TaskError.h"
#include "support/Base64.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace appserver {

namespace {

using TX509 = std::unique_ptr<X509, decltype(&X509_free)>;

[[noreturn]] void Refuse(const std::string& why)
{
    throw TTaskError(codes::Certificate, "Сертификат не принят: " + why + ".");
}

// Line breaks are stripped first, since base64 text often arrives wrapped; a decoding exception
// becomes a refusal.
QByteArray Decode(const std::string& base64)
{
    QByteArray text = QByteArray::fromStdString(base64);
    text.replace("\r", "").replace("\n", "");
    try {
        return support::Base64Decode(text);
    } catch (const std::exception&) {
        Refuse("неверный текст base64");
    }
}

TX509 ParseCertificate(const std::string& base64Der)
{
    const QByteArray der = Decode(base64Der);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 reads DER from the buffer; a null result, from bytes that are not a certificate, is
    // refused.
    TX509 cert(d2i_X509(nullptr, &p, der.size()), &X509_free);
    if (!cert)
        Refuse("это не сертификат X.509");
    return cert;
}

} // namespace

TCertificateInfo CheckCertificate(const std::string& base64Der, const std::string& caFile)
{
    TX509 cert = ParseCertificate(base64Der);
    // An empty CA file skips chain verification, leaving only parsing and the serial.
    if (!caFile.empty()) {
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
        std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
        if (!store || !ctx || X509_STORE_load_file(store.get(), caFile.c_str()) != 1
            || X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) != 1)
            Refuse("не удалось загрузить удостоверяющий центр");
        // OpenSSL's own reason text, such as an expired certificate, becomes the refusal detail.
        if (X509_verify_cert(ctx.get()) != 1)
            Refuse(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
    }
    TCertificateInfo info;
    // BN_bn2hex gives upper-case hex, freed with OPENSSL_free; if the conversion fails SerialHex
    // stays empty.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr),
                                                       &BN_free);
    if (serial) {
        char* hex = BN_bn2hex(serial.get());
        info.SerialHex = hex ? hex : "";
        OPENSSL_free(hex);
    }
    return info;
}

void CheckSignedPhrase(const std::string& base64Der, const std::string& phrase, const std::string& base64Signature)
{
    TX509 cert = ParseCertificate(base64Der);
    const QByteArray signature = Decode(base64Signature);
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An empty phrase, a missing key or any verify result other than 1 all end in the same
    // refusal.
    if (phrase.empty() || !key || !md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1
        || EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(phrase.data()),
                            phrase.size())
            != 1)
        Refuse("подпись ключевой фразы не совпадает");
}

} // namespace appserver
