/*
 * Trusts a CA by adding its DER encoding to the local machine's Root store; the state holds the
 * open store and the certificate context added, so the destructor deletes only that entry.
 */
#include "testkit/ScopedTrustedCa.h"

#include <QSslCertificate>
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

namespace testkit {

struct TScopedTrustedCa::TState {
    HCERTSTORE Store = nullptr;
    PCCERT_CONTEXT Added = nullptr; // null when the CA was trusted before
};

TScopedTrustedCa::TScopedTrustedCa(const QString& caFile) : FState(std::make_unique<TState>())
{
    // Only the file's first certificate is used; value(0) yields a null certificate, so empty DER,
    // when the file has none.
    const QByteArray der = QSslCertificate::fromPath(caFile).value(0).toDer();
    EXPECT_FALSE(der.isEmpty()) << "no CA in " << caFile.toStdString();
    FState->Store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!FState->Store) {
        ADD_FAILURE() << "the local machine's root store cannot be opened: error " << ::GetLastError();
        return;
    }
    // With CERT_STORE_ADD_NEW an already present certificate gives CRYPT_E_EXISTS and leaves Added
    // null, so a CA trusted before is neither reported nor deleted later.
    if (!::CertAddEncodedCertificateToStore(FState->Store, X509_ASN_ENCODING,
                                            reinterpret_cast<const BYTE*>(der.constData()), DWORD(der.size()),
                                            CERT_STORE_ADD_NEW, &FState->Added)
        && ::GetLastError() != DWORD(CRYPT_E_EXISTS))
        ADD_FAILURE() << "the test CA cannot be trusted (an administrator's right): error " << ::GetLastError();
}

TScopedTrustedCa::~TScopedTrustedCa()
{
    if (FState->Added)
        ::CertDeleteCertificateFromStore(FState->Added);
    if (FState->Store)
        ::CertCloseStore(FState->Store, 0);
}

} // namespace testkit
