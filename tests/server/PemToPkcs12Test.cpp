// PEM text of a client certificate turned into PKCS#12 with an empty pass
// phrase: the certificate and key come back from the blob as they were;
// text without a usable key gives nothing.
#include "server/PemToPkcs12.h"

#include "testkit/TempDir.h"
#include "testkit/TestCertificates.h"

#include <QBuffer>
#include <QSslCertificate>
#include <QSslKey>
#include <gtest/gtest.h>

using namespace server;

TEST(PemToPkcs12, KeepsTheCertificateAndItsKey)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    // The chain certificate first: the one that matches the key is the
    // blob's own wherever it stands.
    QByteArray blob = Pkcs12FromPem(testkit::ReadFile(certs.CaCert) + testkit::ReadFile(certs.ClientPem));
    ASSERT_FALSE(blob.isEmpty());
    QBuffer device(&blob);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    ASSERT_TRUE(QSslCertificate::importPkcs12(&device, &key, &certificate, &chain, QByteArray()));
    EXPECT_EQ(certificate, QSslCertificate::fromPath(certs.ClientCert).value(0));
    EXPECT_EQ(chain.value(chain.size() - 1), QSslCertificate::fromPath(certs.CaCert).value(0)) << chain.size();
    EXPECT_FALSE(key.isNull());
    EXPECT_EQ(key.toPem(), QSslKey(testkit::ReadFile(certs.ClientPem), QSsl::Ec).toPem());
}

TEST(PemToPkcs12, TextWithoutAUsableKeyGivesNothing)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    const struct {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"empty", {}},
        {"certificate alone", testkit::ReadFile(certs.ClientCert)},
        {"encrypted key", testkit::ReadFile(certs.ClientCert) + testkit::ReadFile(certs.ClientKeyEncrypted)},
        {"key of another certificate", testkit::ReadFile(certs.CaCert) + testkit::ReadFile(certs.ServerKey)},
        {"no PEM", "-----BEGIN nonsense"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(Pkcs12FromPem(c.Text).isEmpty());
    }
}
