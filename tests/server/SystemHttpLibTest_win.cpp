// The WinHTTP library's own ways on Windows: where the client certificate
// comes from (a PKCS#12 or PEM file, a certificate-store location) and what
// a location that gives no certificate with a key does; TLS against the
// system's certificate store.
#include "server/SystemHttpLib.h"
#include "server/HttpRequest.h"
#include "server/WinClientCertificate_win.h"
#include "server/WinHttpCodes.h"

#include "platform/PlatformErrors.h"
#include "testkit/LoopbackHttpServer.h"
#include "testkit/LoopbackProxy.h"
#include "testkit/ScopedTrustedCa.h"
#include "testkit/TempDir.h"
#include "testkit/TestCertificates.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

using namespace server;
using testkit::LoopbackHttpServer;

namespace {

// The certificate of a PKCS#12 file (no pass phrase) among the current
// user's own (CURRENT_USER\MY) for the object's lifetime, removed with its
// key when the object goes.
class TScopedUserCertificate {
public:
    explicit TScopedUserCertificate(const QString& p12File)
    {
        QByteArray data = testkit::ReadFile(p12File);
        CRYPT_DATA_BLOB blob{DWORD(data.size()), reinterpret_cast<BYTE*>(data.data())};
        FImported = ::PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET);
        FMy = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
        if (!FImported || !FMy) {
            ADD_FAILURE() << "the certificate cannot be imported: error " << ::GetLastError();
            return;
        }
        PCCERT_CONTEXT context = nullptr;
        while ((context = ::CertEnumCertificatesInStore(FImported, context)) != nullptr) {
            DWORD size = 0;
            if (!FAdded && ::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)
                && !::CertAddCertificateContextToStore(FMy, context, CERT_STORE_ADD_NEW, &FAdded))
                ADD_FAILURE() << "the certificate cannot be added: error " << ::GetLastError();
        }
    }
    ~TScopedUserCertificate()
    {
        if (FAdded) {
            DeleteImportedKey(FAdded);
            ::CertDeleteCertificateFromStore(FAdded);
        }
        for (HCERTSTORE store : {FMy, FImported})
            if (store)
                ::CertCloseStore(store, 0);
    }
    TScopedUserCertificate(const TScopedUserCertificate&) = delete;
    TScopedUserCertificate& operator=(const TScopedUserCertificate&) = delete;

private:
    HCERTSTORE FImported = nullptr;
    HCERTSTORE FMy = nullptr;
    PCCERT_CONTEXT FAdded = nullptr;
};

} // namespace

// Nothing is sent when the location gives no certificate with a private
// key: the https exchange fails with the client-certificate-needed code
// (an attempt to connect would give the cannot-connect one, nothing listens).
TEST(WinHttpApi, ClientCertificateLocationsWithoutAKeyFailBeforeConnecting)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    const QString garbage = dir.Write("garbage.p12", "not a PKCS#12 blob");
    const QString pemWithoutKey = dir.Write("nokey.pem", testkit::ReadFile(certs.ClientCert));
    const QString pemEncryptedKey = dir.Write(
        "enc.pem", testkit::ReadFile(certs.ClientCert) + testkit::ReadFile(certs.ClientKeyEncrypted));
    const QString cases[] = {
        garbage,
        pemWithoutKey,
        pemEncryptedKey,
        QStringLiteral("CURRENT_USER\\MY\\no such subject 7f3a"),
        QStringLiteral("LOCAL_MACHINE\\Root\\Test CA 7f3a"),
        QStringLiteral("no such subject 7f3a"),
        QStringLiteral("CURRENT_USER\\NoSuchStore7f3a\\x"),
    };
    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(testkit::FreeLoopbackPort());
    for (const QString& location : cases) {
        SCOPED_TRACE(location.toStdString());
        IfxHttpLibPtr lib = CreateSystemHttpLib();
        lib->SSLConfigure(location, {}, {}, {});
        TfxHttpRequestParams params;
        params.Init("POST", url);
        try {
            lib->DoRequest(params);
            ADD_FAILURE() << "no error";
        } catch (const errors::EComError& e) {
            EXPECT_EQ(e.ErrorCode(), WinHttpErrClientAuthCertNeeded) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith("\rError code: -2147012852")) << e.Message().toStdString();
            EXPECT_FALSE(lib->SameError(e, HttpErrCannotConnect));
        }
    }
    // Plain http takes no client certificate.
    IfxHttpLibPtr lib = CreateSystemHttpLib();
    lib->SSLConfigure(garbage, {}, {}, {});
    TfxHttpRequestParams params;
    params.Init("POST", QStringLiteral("http://127.0.0.1:%1/").arg(testkit::FreeLoopbackPort()));
    try {
        lib->DoRequest(params);
        ADD_FAILURE() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.ErrorCode(), WinHttpErrCannotConnect) << e.Message().toStdString();
    }
}

// The client certificate from a file or from the user's store, by its
// subject. Wine's TLS (its Schannel) is no stand-in for the system's, and
// its PKCS#12 import takes no EC key: real Windows only.
TEST(WinHttpApiRealWindowsTest, TlsWithAClientCertificateFromAFileOrTheStore)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    LoopbackHttpServer server(certs.ServerCert, certs.ServerKey, certs.CaCert);
    server.Server().Post("/hello", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("TLS " + req.body, "text/plain");
    });
    server.Start();
    const testkit::TScopedTrustedCa trust(certs.CaCert);
    const TScopedUserCertificate installed(certs.ClientP12);
    for (const QString& location :
         {certs.ClientP12, certs.ClientPem, QStringLiteral("CURRENT_USER\\MY\\client"), QStringLiteral("client")}) {
        SCOPED_TRACE(location.toStdString());
        IfxHttpLibPtr lib = CreateSystemHttpLib();
        lib->SSLConfigure(location, "ignored", "ignored", "ignored");
        IfxHttpRequestPtr http = CreateHttpRequest(lib);
        IfxHttpResponsePtr response;
        try {
            EXPECT_TRUE(http->Post(server.Url("/hello"), "kept", {}, response));
            EXPECT_EQ(ReadDocument(*response), "TLS kept");
        } catch (const errors::Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
    IfxHttpRequestPtr anonymous = CreateHttpRequest(CreateSystemHttpLib());
    IfxHttpResponsePtr response;
    EXPECT_THROW(anonymous->Post(server.Url("/hello"), "x", {}, response), errors::EComError);
}
