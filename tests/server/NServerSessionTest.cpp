// The server session against the real reference application server: every
// login form, the session checks, the state checks, logout, and the working
// date's CURDATE text; over plain HTTP and over TLS with a client
// certificate. Also the data-set fetch (counts, rows, the data version under
// any locale) and the development session.
#include "AppServerSessionFixture.h"

#include "errors/ENError.h"
#include "server/CorbaConnection.h"
#include "server/HttpParams.h"
#include "support/BootLog.h"
#include "support/NXmlUtils.h"
#include "testkit/FixedReplyConnection.h"
#include "testkit/RecordingServerDialogs.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedLocale.h"
#include "testkit/ScopedTrustedCa.h"
#include "testkit/TempDir.h"
#include "testkit/TestCertificates.h"

#include <QFile>
#include <QCryptographicHash>
#include <QSslCertificate>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

#include <ctime>
#include <deque>
#include <functional>
#include <optional>

using namespace server;
using servertest::AppServerSession;

namespace {

// (Made on use: a value computed during static initialisation could read
// the date helpers' own constants before they are set.)
support::DateTime WorkDate() { return support::DateTime::FromComponents(2026, 3, 4); }

// Runs `login` and gives the ENError's Msg it raised ("" when none; "abort"
// for the silent abort).
template <typename TLogin> QString LoginFailure(TLogin login)
{
    // Only ENError and EAbort are turned into text; any other exception leaves this helper and
    // reaches the calling test. Because Msg() is returned, a case table can compare the server's
    // refusal text directly.
    try {
        login();
    } catch (const errors::ENError& e) {
        return e.Msg();
    } catch (const errors::EAbort&) {
        return QStringLiteral("abort");
    }
    // The empty string is what every case table below uses for success: its Failure field is left
    // default-constructed.
    return {};
}

// Fixture with two password logins against a freshly started reference server, and a session
// initialised for it but not yet opened; each test gets its own server and session.
class SessionTest : public AppServerSession {
protected:
    void SetUp() override
    {
        PublishRelease();
        // The accounts section gives the second login two accounts, 101 and 102, so its login asks
        // the choice callback; the first login has none and logs in directly.
        StartServer(QStringLiteral("[users]\n") + UserLine("ivanov", "secret") + UserLine("petrov", "pw2")
                    + QStringLiteral("[accounts]\npetrov=101:Первый;102:Второй\n"));
        // Without arguments the session points at the server's plain HTTP URL, which is why the
        // first test expects the mode "HTTP"; ExpectTlsSession passes the TLS URL instead.
        InitSession();
    }

    void ExpectTlsSession(const char* lib, const QString& lines);
};

// Tests that need the real Windows there (wine's TLS is not the system's).
class SessionRealWindowsTest : public SessionTest {};

} // namespace

TEST_F(SessionTest, AnonymousSessionOpensOnceAndCloses)
{
    // The mode is already set after InitSession, before any login.
    EXPECT_EQ(Session.ConnectionMode(), "HTTP");
    Session.OpenNoBody();
    ASSERT_TRUE(Session.Active());
    EXPECT_EQ(Session.UserName(), "nobody");
    EXPECT_EQ(Session.Budget_ID(), 0);
    // An anonymous login is given no working date, so the session's working date is today's date
    // part.
    EXPECT_EQ(Session.WorkDate(), support::Now().DatePart());
    const int64_t id = Session.SessionID();
    EXPECT_GT(id, 0);

    // A second anonymous open on an active anonymous session must not log in again: the session ID
    // is unchanged and the server logs exactly one opening.
    Session.OpenNoBody(); // already nobody: nothing happens
    EXPECT_EQ(Session.SessionID(), id);
    EXPECT_EQ(Server->LogText().count("opened for nobody"), 1);

    // Task 1 of the CLIENTUPDATE resource answers an anonymous session with the description
    // published in SetUp, whose XML starts with the resource's element.
    const QString published = GetNServerTaskIntf(&Session, 1, QStringLiteral("CLIENTUPDATE"),
                                                 QStringLiteral("get_resource_description"))
                                  ->Exec();
    EXPECT_TRUE(published.startsWith("<CLIENTUPDATE")) << published.toStdString();

    Session.Close(true);
    EXPECT_FALSE(Session.Active());
    // The ID survives Close, so a caller can still read which session it was after logout.
    EXPECT_EQ(Session.SessionID(), id); // kept after logout
    EXPECT_TRUE(Server->LogText().contains("closed"));
}

TEST_F(SessionTest, StateChecksRaiseTheirTexts)
{
    // A TNServer that never went through Init, so CheckInit fails on it, while the fixture's
    // Session is initialised but inactive.
    TNServer fresh;
    const struct {
        const char* Name;
        std::function<void()> Check;
        const char* Text;
    } cases[] = {
        {"init", [&] { fresh.CheckInit(); }, "Server connection is not initialized"},
        {"active", [&] { Session.CheckActive(); }, "Server connection not active"},
        {"inactive",
         [&] {
             // The inactive check needs an active session first; the session is left open, which
             // is harmless since the fixture is rebuilt for each test.
             Session.OpenNoBody();
             Session.CheckInactive();
         },
         "Server connection already active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The ENError handler comes before the general one, so a check passes only if it raises an
        // errors::Exception that is not an ENError, carrying exactly the expected text.
        try {
            c.Check();
            ADD_FAILURE() << "no error";
        } catch (const errors::ENError&) {
            ADD_FAILURE() << "an ENError instead of the plain error";
        } catch (const errors::Exception& e) {
            EXPECT_EQ(e.Message(), c.Text);
        }
    }
}

TEST_F(SessionTest, PasswordLoginForms)
{
    // Records any confirmation the session asks for; a password login is expected never to ask
    // one, which is checked after the loop.
    testkit::TRecordingServerDialogs dialogs;
    // Account choice for the two-account login: the reply handed to the callback must carry a
    // TOKEN, and the callback answers with the account ID as text.
    const TAuthCallback chooseSecond = [](const support::XmlNode& reply) {
        EXPECT_TRUE(reply.HasAttribute(QStringLiteral("TOKEN")));
        return QStringLiteral("102");
    };
    const struct {
        const char* Name;
        QString User, Password, NewPassword;
        TAuthCallback Choose;
        QString Failure; // empty: the login succeeds
        QString Logged; // in the server's log after a success
    } cases[] = {
        {"password", "ivanov", "secret", {}, {}, {}, "opened for ivanov"},
        {"wrong password", "ivanov", "nope", {}, {}, "Неверное имя пользователя или пароль.", {}},
        // The new password reaches the server as a digest; this server refuses to change it.
        {"new password", "ivanov", "secret", "next", {}, "Смена пароля на этом сервере приложений не выполняется.", {}},
        {"account chosen", "petrov", "pw2", {}, chooseSecond, {}, "opened for petrov account 102"},
        {"no account callback", "petrov", "pw2", {}, {}, "abort", {}},
    };
    // Every case ends with Close, so each login starts from an inactive session whatever the
    // previous case did.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString failure = LoginFailure(
            [&] { Session.Open(c.User, c.Password, c.NewPassword, 7, WorkDate(), c.Choose); });
        EXPECT_EQ(failure, c.Failure);
        EXPECT_EQ(Session.Active(), c.Failure.isEmpty());
        if (c.Failure.isEmpty()) {
            EXPECT_EQ(Session.UserName(), c.User);
            EXPECT_EQ(Session.Budget_ID(), 7);
            // The year is not passed separately; it comes from the working date 2026-03-04 that
            // the login sends as CURDATE.
            EXPECT_EQ(Session.BudgetYear(), 2026); // from CURDATE
            EXPECT_EQ(Session.BudgetCaption(), "Основной бюджет");
            EXPECT_TRUE(Server->LogText().contains(c.Logged.toUtf8()));
        }
        Session.Close(true);
    }
    EXPECT_TRUE(dialogs.Confirmations.isEmpty());
    // The password never goes out in clear.
    EXPECT_FALSE(Server->LogText().contains("secret"));
}

TEST_F(SessionTest, TokenLoginWithATokenIssuedBefore)
{
    QString token;
    // Keeps the token from the account-choice reply and then aborts, so the password login itself
    // opens no session and the token is left for OpenToken.
    const TAuthCallback keepToken = [&](const support::XmlNode& reply) -> QString {
        token = reply.Attribute(QStringLiteral("TOKEN"));
        EXPECT_EQ(support::GetChildNode(reply, QStringLiteral("ACCOUNT")).Attribute(QStringLiteral("USER_ID")), "101");
        errors::Abort();
    };
    // This Open overload has no new-password argument; the abort raised in the callback comes back
    // as "abort".
    EXPECT_EQ(LoginFailure([&] { Session.Open("petrov", "pw2", 0, WorkDate(), keepToken); }), "abort");
    ASSERT_FALSE(token.isEmpty());

    // The token login names the account ("101") and the budget ("12") as text and needs no
    // password.
    Session.OpenToken("petrov", token, "101", "12", WorkDate());
    ASSERT_TRUE(Session.Active());
    EXPECT_EQ(Session.UserName(), "petrov");
    EXPECT_EQ(Session.Budget_ID(), 12);
    EXPECT_TRUE(Server->LogText().contains("opened for petrov account 101"));
}

TEST_F(SessionTest, AnExistingSessionIsRefusedOrClosedOnConfirmation)
{
    const struct {
        const char* Name;
        bool CanOverwrite;
        std::deque<bool> Answers;
        QString Failure;
    } cases[] = {
        {"cannot overwrite",
         false,
         {},
         "Для пользователя с логином 'ivanov' уже существует открытая сессия. Вход в систему невозможен."},
        {"declined", true, {false}, "abort"},
        {"confirmed", true, {true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts the server anew with single_session on and its own
        // can_overwrite_session value, and InitSession points Session at that server.
        StartServer(QStringLiteral("[users]\n") + UserLine("ivanov", "secret")
                    + QStringLiteral("[sessions]\nsingle_session=true\ncan_overwrite_session=%1\n")
                          .arg(c.CanOverwrite ? "true" : "false"));
        InitSession();
        // A second, independent session with the same client settings holds the open session that
        // the login below competes with.
        TNServer first;
        const support::TMemIniFile ini = ClientIni();
        first.Init(&ini);
        first.Open("ivanov", "secret", 0, WorkDate());

        testkit::TRecordingServerDialogs dialogs;
        // One queued answer is taken per confirmation; the cannot-overwrite case queues none
        // because no question is asked there.
        dialogs.ConfirmAnswers = c.Answers;
        EXPECT_EQ(LoginFailure([&] { Session.Open("ivanov", "secret", 0, WorkDate()); }), c.Failure);
        EXPECT_EQ(Session.Active(), c.Failure.isEmpty());
        // The question is asked only when overwriting is allowed; when it is not, the refusal
        // comes straight back as the error text.
        if (c.CanOverwrite) {
            EXPECT_EQ(dialogs.Confirmations,
                      QStringList{"Для пользователя с логином 'ivanov' уже существует открытая сессия, которая будет "
                                  "закрыта в случае создания новой. Продолжить с закрытием старой сессии?"});
        }
        Session.Close(false);
    }
}

// The refusal is an ordinary ENError: its text is the exception's message,
// so the boot log line of the error carries it.
TEST_F(SessionTest, ARefusedSessionCarriesItsTextAsTheMessage)
{
    StartServer(QStringLiteral("[users]\n") + UserLine("ivanov", "secret")
                + QStringLiteral("[sessions]\nsingle_session=true\ncan_overwrite_session=false\n"));
    InitSession();
    TNServer first;
    const support::TMemIniFile ini = ClientIni();
    first.Init(&ini);
    first.Open("ivanov", "secret", 0, WorkDate());

    const QString text =
        QStringLiteral("Для пользователя с логином 'ivanov' уже существует открытая сессия. Вход в систему невозможен.");
    try {
        Session.Open("ivanov", "secret", 0, WorkDate());
        FAIL() << "no error";
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Message(), text);
        EXPECT_EQ(e.Msg(), text);
        EXPECT_EQ(e.Code(), 0);
        EXPECT_TRUE(e.Info().isEmpty());
        EXPECT_TRUE(e.Params().isEmpty());
        EXPECT_TRUE(e.ResponseData().isEmpty());
        // Writing the caught error to the boot log is what makes the check below find its text
        // after the "ENError: " prefix.
        support::LogException(e);
    }
    EXPECT_TRUE(BootLog.Text().contains((QStringLiteral("ENError: ") + text).toUtf8())) << BootLog.Text().toStdString();
}

TEST_F(SessionTest, LogoutFailureIsLoggedAndTheSessionEndsInactive)
{
    // Opening first gives Close a real session to log out of.
    Session.OpenNoBody();
    // Destroying the server makes the logout request fail to connect.
    Server.reset(); // the server goes away
    // Close with a failing logout does not throw here: the error goes to the boot log, and the
    // session is still marked inactive.
    Session.Close(false);
    EXPECT_FALSE(Session.Active());
    EXPECT_TRUE(BootLog.Text().contains("NServer logout error: Нет соединения с сервером приложений."))
        << BootLog.Text().toStdString();
}

TEST(SessionInit, ModesAndCompressionSettings)
{
    // Each row gives the settings text, whether Init succeeds, and the expected client
    // compression, server compression and interactive flags; the second row expects both
    // compression flags false once ClientCompression=yes and ServerCompression=1 are given.
    const struct {
        const char* Text;
        bool Initialises;
        bool Client, Server, Interactive;
    } cases[] = {
        {"[SERVER]\nServerMode=http\n", true, true, true, true},
        {"[SERVER]\nServerMode=HTTP\nClientCompression=yes\nServerCompression=1\nInteractive=true\n", true, false,
         false, true},
        {"[SERVER]\nServerMode=CORBA\n", false, true, true, true},
        {"[SERVER]\n", false, true, true, true},
        {"[SERVER]\nServerMode=CORBA\n[CORBA]\nServer=127.0.0.1:1\n", true, true, true, true},
    };
    // Each case builds a fresh TNServer from its own in-memory settings, so no state passes
    // between rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto ini = support::TMemIniFile::FromText(QString::fromUtf8(c.Text));
        TNServer session;
        // Every mode but HTTP takes the CORBA transport, which needs the
        // locations of the server's services.
        if (!c.Initialises) {
            // The CORBA rows without a CORBA section, and the row with no ServerMode at all, must
            // fail with the missing-connection-parameters text and leave the session
            // uninitialised.
            try {
                session.Init(&ini);
                ADD_FAILURE() << "no error";
            } catch (const errors::Exception& e) {
                EXPECT_TRUE(e.Message().endsWith(QStringLiteral("не найдены параметры соединения к серверу")))
                    << e.what();
            }
            EXPECT_FALSE(session.Initialized());
            continue;
        }
        session.Init(&ini);
        EXPECT_TRUE(session.Initialized());
        // The expected mode goes through GetServerMode, so the lowercase "http" of the first row
        // still expects "HTTP".
        EXPECT_EQ(session.ConnectionMode(), TNServer::GetServerMode(&ini) == "CORBA" ? "CORBA" : "HTTP");
        EXPECT_EQ(session.ClientCompression(), c.Client);
        EXPECT_EQ(session.ServerCompression(), c.Server);
        EXPECT_EQ(session.Interactive(), c.Interactive);
        // Done undoes Init: the session reports uninitialised and an empty mode.
        session.Done();
        EXPECT_FALSE(session.Initialized());
        EXPECT_EQ(session.ConnectionMode(), "");
    }
}

// The working date is written as it reads, also at a wall-clock time that the
// local time zone skips (the clocks go forward at 02:00 in Berlin).
TEST(SessionCurDate, WrittenFromTheWallClockValue)
{
    // Sets TZ for the test's scope, with tzset so that the C time functions see the change; the
    // destructor restores the old value, or unsets TZ if there was none, so later tests run in the
    // original zone.
    struct TZone {
        QByteArray Old = qgetenv("TZ");
        bool Had = qEnvironmentVariableIsSet("TZ");
        explicit TZone(const char* zone)
        {
            qputenv("TZ", zone);
            tzset();
        }
        ~TZone()
        {
            if (Had)
                qputenv("TZ", Old);
            else
                qunsetenv("TZ");
            tzset();
        }
    } zone("Europe/Berlin");
    // Cases: a value with no time part is written as a date alone; a time is written with
    // three-digit milliseconds (7 ms as ".007"); 02:30 on 2026-03-29, skipped by Berlin's clocks,
    // still comes out as 02:30; a value on 1899-12-30 is written as its time alone.
    const struct {
        support::DateTime Value;
        const char* Text;
    } cases[] = {
        {support::DateTime::FromComponents(2026, 3, 4), "2026-03-04"},
        {support::DateTime::FromComponents(2026, 3, 4, 14, 5, 9, 7), "2026-03-04T14:05:09.007"},
        {support::DateTime::FromComponents(2026, 3, 29, 2, 30), "2026-03-29T02:30:00.000"},
        {support::DateTime::FromComponents(1899, 12, 30, 8, 0), "08:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(WorkDateText(c.Value), c.Text);
    }
}

// A session over TLS against a server that requires a client certificate,
// through a library (its "HttpLib" value) with its settings lines.
void SessionTest::ExpectTlsSession(const char* lib, const QString& lines)
{
    SCOPED_TRACE(lib);
    // The settings lines start with the library's HttpLib value, followed by the case's
    // certificate settings.
    InitSession(Server->TlsUrl(), QStringLiteral("HttpLib=%1\n").arg(QString::fromLatin1(lib)) + lines);
    // An ENError is reported with its message rather than escaping, so the activity check and
    // Close below still run.
    try {
        Session.OpenNoBody();
        const QString text = GetNServerTaskIntf(&Session, 1, QStringLiteral("CLIENTUPDATE"),
                                                QStringLiteral("get_resource_description"))
                                 ->Exec();
        EXPECT_TRUE(text.startsWith("<CLIENTUPDATE")) << text.toStdString();
    } catch (const errors::ENError& e) {
        ADD_FAILURE() << e.Msg().toStdString();
    }
    EXPECT_TRUE(Session.Active());
    Session.Close(true);
}

TEST_F(SessionTest, TlsWithAClientCertificate)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    // The server presents its own certificate and demands a client certificate signed by the
    // generated CA.
    StartServer(QStringLiteral("[tls]\ncertificate=%1\nprivate_key=%2\nclient_ca=%3\n")
                    .arg(certs.ServerCert, certs.ServerKey, certs.CaCert));
    // This library takes the CA, the client certificate, and the encrypted client key with its
    // passphrase as separate settings.
    ExpectTlsSession(
        "INDY",
        QStringLiteral("CACertificate=%1\nClientCertificate=%2\nClientPrivateKey=%3\nClientPrivateKeyPass=%4\n")
            .arg(certs.CaCert, certs.ClientCert, certs.ClientKeyEncrypted, certs.ClientKeyPass));
}

// The system's library trusts the system's authorities and takes the
// certificate with its key from one file, PEM or PKCS#12. On Windows that is
// WinHTTP over the system's TLS, which wine only imitates.
TEST_F(SessionRealWindowsTest, TlsWithAClientCertificateThroughTheSystemLibrary)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    StartServer(QStringLiteral("[tls]\ncertificate=%1\nprivate_key=%2\nclient_ca=%3\n")
                    .arg(certs.ServerCert, certs.ServerKey, certs.CaCert));
    // The generated CA is trusted for this scope only, since this library takes no CA setting of
    // its own.
    const testkit::TScopedTrustedCa trust(certs.CaCert);
    // The same certificate and key as one PEM file and as one PKCS#12 file; each goes through a
    // full TLS session.
    for (const QString& file : {certs.ClientPem, certs.ClientP12}) {
        SCOPED_TRACE(file.toStdString());
        ExpectTlsSession("WINHTTP", QStringLiteral("ClientCertificate=%1\n").arg(file));
    }
}

namespace {

// What a client reads from its certificate store: the certificate as base64
// DER, its serial number, its SHA-1 fingerprint; and a phrase signed with
// its key (SHA-256).
struct TClientCertificate {
    // Blob is the certificate's DER in base64; Serial and FingerPrint are hex text in the forms
    // the login below sends.
    QString Blob, Serial, FingerPrint;
    QString Sign(const QByteArray& phrase) const { return Signer(phrase); }
    // Set by ReadClientCertificate; holds the key file's path and reads the key on each call.
    std::function<QString(const QByteArray&)> Signer;
};

// Builds the certificate data a client would send: certFile gives the certificate, pemWithKey the
// private key used for signing.
TClientCertificate ReadClientCertificate(const QString& certFile, const QString& pemWithKey)
{
    TClientCertificate out;
    QFile certText(certFile);
    EXPECT_TRUE(certText.open(QIODevice::ReadOnly));
    const QSslCertificate cert(certText.readAll(), QSsl::Pem);
    const QByteArray der = cert.toDer();
    out.Blob = QString::fromLatin1(der.toBase64());
    // Qt gives the serial as colon-separated hex pairs; dropping the colons and uppercasing turns
    // "00:a1:2f" into "00A12F", which the loop then trims to "A12F".
    out.Serial = QString::fromLatin1(cert.serialNumber()).remove(u':').toUpper();
    // Leading zeros go, but one digit always stays, so a serial of "00" becomes "0", not empty.
    while (out.Serial.startsWith(u'0') && out.Serial.size() > 1)
        out.Serial.remove(0, 1);
    // SHA-1 over the certificate's DER, as lowercase hex from toHex.
    out.FingerPrint = QString::fromLatin1(cert.digest(QCryptographicHash::Sha1).toHex());
    const std::string keyFile = pemWithKey.toStdString();
    // The path is captured by value as a std::string, so the signer stays usable after the QString
    // argument is gone.
    out.Signer = [keyFile](const QByteArray& phrase) {
        FILE* f = std::fopen(keyFile.c_str(), "rb");
        // No passphrase is passed, so this reads the key from the PEM file written together with
        // the certificate; if the file cannot be opened, the key stays null.
        EVP_PKEY* key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
        if (f)
            std::fclose(f);
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        size_t size = 0;
        QByteArray signature;
        // Two-pass signing: this first call, with a null buffer, only reports the size needed; the
        // second call below writes the signature.
        if (key && md && EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key) == 1
            && EVP_DigestSign(md, nullptr, &size, reinterpret_cast<const unsigned char*>(phrase.constData()),
                              size_t(phrase.size()))
                == 1) {
            signature.resize(qsizetype(size));
            EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(phrase.constData()), size_t(phrase.size()));
            // The second call may write fewer bytes than the first reported, so the buffer is cut
            // to the length actually written.
            signature.resize(qsizetype(size));
        }
        // Both free functions accept null, so this cleanup also runs after a failed open or read.
        EVP_MD_CTX_free(md);
        EVP_PKEY_free(key);
        // On any failure the signature stays empty; the expectation fails the test, and an empty
        // base64 string is returned.
        EXPECT_FALSE(signature.isEmpty());
        return QString::fromLatin1(signature.toBase64());
    };
    return out;
}

} // namespace

TEST_F(SessionTest, CertificateAndAuthorisationCodeLogins)
{
    testkit::TempDir dir;
    const auto certs = testkit::TestCertificates::Generate(dir.Path());
    const TClientCertificate client = ReadClientCertificate(certs.ClientCert, certs.ClientPem);
    // The server checks certificates against the client CA (on plain HTTP here).
    StartServer(QStringLiteral("[users]\n") + UserLine("ivanov", "secret") + UserLine("petrov", "pw2")
                + QStringLiteral("[accounts]\npetrov=101:Первый;102:Второй\n[certificates]\n%1=ivanov\n"
                                 "[auth_codes]\nc0de=ivanov\nm4ny=petrov\n[tls]\nclient_ca=%2\n")
                      .arg(client.Serial, certs.CaCert));
    // The client's serial is the key in the server's certificates section, and the two
    // authorisation codes map to the single-account login and the two-account login.
    InitSession();
    // Needed by the code that maps to the two-account login: the server asks for a choice and gets
    // account 101.
    const TAuthCallback chooseFirst = [](const support::XmlNode&) { return QStringLiteral("101"); };
    const struct {
        const char* Name;
        std::function<void()> Login;
        QString Failure;
        QString User;
    } cases[] = {
        {"certificate",
         [&] {
             // Arguments: login, key phrase, its signature, serial, "1", fingerprint, certificate
             // blob, budget 3 and working date, with no account callback.
             Session.OpenCert("ivanov", "phrase-1", client.Sign("phrase-1"), client.Serial, "1", client.FingerPrint,
                              client.Blob, 3, WorkDate(), {});
         },
         {},
         "ivanov"},
        {"certificate, wrong signature",
         [&] {
             // The signature is of a different phrase, so the server's signature check fails even
             // though the certificate is valid.
             Session.OpenCert("ivanov", "phrase-1", client.Sign("phrase-2"), client.Serial, "1", client.FingerPrint,
                              client.Blob, 3, WorkDate(), {});
         },
         "Сертификат не принят: подпись ключевой фразы не совпадает.",
         {}},
        {"certificate, not a certificate",
         [&] {
             // A short base64 blob that is not a certificate at all, while the signature and
             // serial are valid.
             Session.OpenCert("ivanov", "phrase-1", client.Sign("phrase-1"), client.Serial, "1", client.FingerPrint,
                              QStringLiteral("AAAA"), 3, WorkDate(), {});
         },
         "Сертификат не принят: это не сертификат X.509.",
         {}},
        {"authorisation code", [&] { Session.OpenOAuth(5, WorkDate(), {}, "c0de"); }, {}, "ivanov"},
        {"authorisation code, account chosen",
         [&] { Session.OpenOAuth(5, WorkDate(), chooseFirst, "m4ny"); },
         {},
         "petrov"},
        {"authorisation code refused",
         [&] { Session.OpenOAuth(5, WorkDate(), {}, "nope"); },
         "Код авторизации недействителен.",
         {}},
    };
    // Each login ends with Close, so the next case starts inactive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LoginFailure(c.Login), c.Failure);
        EXPECT_EQ(Session.Active(), c.Failure.isEmpty());
        if (c.Failure.isEmpty()) {
            EXPECT_EQ(Session.UserName(), c.User);
        }
        Session.Close(true);
    }
}

namespace {

// A data set of three rows of two fields, a header of two values and one
// deleted record, on the reference server.
class FetchTest : public AppServerSession {
protected:
    // Unlike SessionTest, the session here is opened anonymously in SetUp, so every fetch runs on
    // an active session.
    void SetUp() override
    {
        PublishRelease();
        // The data set's text holds rows separated by ";", then after "|" the header values, then
        // after another "|" the deleted record's ID, as the expectations below read them back.
        StartServer(QStringLiteral("[datasets]\naccounts=1,Первый;2,Второй счёт;3,Третий|H1,H2|17\n"));
        InitSession();
        Session.OpenNoBody();
    }

    // Only the data-set name, the two field names, the row limit and the data version are given;
    // dataVersion goes in and comes back through the same reference.
    TNServerFetchResult FetchAccounts(int maxRows, double& dataVersion)
    {
        return Session.Fetch(QStringLiteral("accounts"), QVariant(), QVariant(), QStringList{"ID", "NAME"},
                             QVariant(), QVariant(), maxRows, QVariant(), dataVersion);
    }
};

} // namespace

TEST_F(FetchTest, RowsHeaderAndDeletedRecordsComeWithTheirCounts)
{
    const struct {
        int MaxRows;
        // Rows come back by field: each inner list holds one field's values for every row
        // returned.
        QList<QStringList> Fields; // [field][row]
        bool Finished;
    } cases[] = {
        {0, {{"1", "2", "3"}, {"Первый", "Второй счёт", "Третий"}}, true},
        {2, {{"1", "2"}, {"Первый", "Второй счёт"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MaxRows);
        // The reference server answers with the data version sent plus one, so 3 must come back as
        // 4.
        double version = 3;
        const TNServerFetchResult result = FetchAccounts(c.MaxRows, version);
        // RecordCount is the data set's full count, 3 even when the limit of 2 cuts the rows
        // returned and leaves Finished false; a limit of 0 returns all rows.
        EXPECT_EQ(result.RecordCount, 3);
        EXPECT_EQ(result.Finished, c.Finished);
        EXPECT_EQ(version, 4.0);
        const QVariantList fields = result.Rows.toList();
        ASSERT_EQ(fields.size(), c.Fields.size());
        for (qsizetype f = 0; f < fields.size(); ++f)
            EXPECT_EQ(fields[f].toStringList(), c.Fields[f]) << "field " << f;
        EXPECT_EQ(result.Header.toStringList(), (QStringList{"H1", "H2"}));
        EXPECT_EQ(result.DeletedRecords.toStringList(), QStringList{"17"});
    }
}

// The data version goes out and is read back the same way under a locale
// whose separators differ from the wire's (a space between groups, a comma
// before the decimals).
TEST_F(FetchTest, DataVersionIsTheSameTextUnderAnyLocale)
{
    // French groups digits with a space and Russian and German use a decimal comma, while the C
    // locale matches the wire's own format.
    for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Russian),
                                  QLocale(QLocale::German), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        const testkit::TScopedLocale scoped(locale);
        // A fractional value shows that the decimals survive the round trip: 12345.5 goes out, and
        // the server's answer reads back as 12346.5.
        double version = 12345.5;
        FetchAccounts(0, version);
        EXPECT_EQ(version, 12346.5);
    }
}

// The development session: from the copy of the connection settings in the
// development folder when there is one (here an HTTP one for the reference
// server), else the local CORBA server at port 2001; the development user
// logs in.
TEST_F(SessionTest, DesignSessionFromTheDevelopmentFolderOrTheLocalServer)
{
    testkit::TempDir folder;
    // The copy of the connection settings in the development folder points at the reference server
    // over HTTP.
    folder.Write(QStringLiteral("Zuv2Clnt.ini"),
                 (QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=") + Server->Url() + u'\n').toUtf8());
    // The development login is read from these variables; they hold one of the server's password
    // logins.
    const testkit::TScopedEnv user("ZUV_DESIGN_USER", QByteArray("ivanov"));
    const testkit::TScopedEnv password("ZUV_DESIGN_PASSWORD", QByteArray("secret"));
    const struct {
        const char* Name;
        std::optional<QByteArray> Folder;
        QString Mode;
    } cases[] = {
        {"copy in the development folder", folder.Path().toUtf8(), "HTTP"},
        {"no copy there", testkit::TempDir().Path().toUtf8(), "CORBA"},
        {"no development folder", std::nullopt, "CORBA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case sets the development-folder variable to its folder, or passes no value when
        // there is no folder.
        const testkit::TScopedEnv designFolder("ZUV_DESIGN_FOLDER", c.Folder);
        TNServer session;
        session.InitForDesign();
        EXPECT_EQ(session.ConnectionMode(), c.Mode);
        // In CORBA mode only the session provider's location is checked; no server listens there,
        // so no login is tried.
        if (c.Mode == "CORBA") {
            const auto corba = std::dynamic_pointer_cast<TCorbaIntf>(session.Connection());
            ASSERT_TRUE(corba);
            EXPECT_EQ(corba->SessionProviderLocation(), "corbaloc:iiop:1.2@127.0.0.1:2001/SessionProvider");
            continue;
        }
        session.Done();
        session.OpenForDesign(); // not initialised: InitForDesign first
        ASSERT_TRUE(session.Active());
        EXPECT_EQ(session.UserName(), "ivanov");
        EXPECT_EQ(session.Budget_ID(), 0);
        EXPECT_EQ(session.WorkDate(), support::Now().DatePart());
        const int64_t first = session.SessionID();
        session.OpenForDesign(); // an active session is closed and opened again
        ASSERT_TRUE(session.Active());
        // A new ID shows that the second call really logged in again rather than reusing the
        // session.
        EXPECT_NE(session.SessionID(), first);
        session.Close(true);
    }
}

TEST(SessionDecoding, JobStatusAndMetadataAsTextOrArray)
{
    // A connection that answers with whatever the test puts in its Status and Metadata fields, so
    // each reply form can be fed to the decoders.
    auto connection = std::make_shared<testkit::FixedReplyConnection>();
    TNServer session;
    session.Init(connection);
    // The same job status as XML text and as an array; the array follows the XML's attribute order
    // of global amount, status and task name, then the local ones.
    const QVariant statuses[] = {
        QStringLiteral("<JOB><status global_work_amount=\"5\" global_completion_status=\"2\" global_task_name=\"g\" "
                       "local_work_amount=\"3\" local_completion_status=\"1\" local_task_name=\"l\"/></JOB>"),
        QVariantList{5, 2, QStringLiteral("g"), 3, 1, QStringLiteral("l")},
    };
    for (const QVariant& reply : statuses) {
        connection->Status = reply;
        const TNServerJobStatus status = session.GetJobStatus(1);
        EXPECT_EQ(status.globalWorkAmount, 5);
        EXPECT_EQ(status.globalCompletionStatus, 2);
        EXPECT_EQ(status.globalTaskName, "g");
        EXPECT_EQ(status.localWorkAmount, 3);
        EXPECT_EQ(status.localCompletionStatus, 1);
        EXPECT_EQ(status.localTaskName, "l");
    }
    // The array form of the metadata: parallel one-element lists for the one field, matching the
    // XML form's type, name, length and scale.
    const QVariantList oneField{QVariantList{2}, QVariantList{QStringLiteral("AMOUNT")}, QVariantList{10},
                                QVariantList{2}};
    // Empty header and parameter parts, so both decodings must give empty Header and Params.
    const QVariantList none{QVariantList{}, QVariantList{}, QVariantList{}, QVariantList{}};
    const QVariant metadata[] = {
        QStringLiteral("<METADATA><fields><f type=\"2\" name=\"AMOUNT\" len=\"10\" scale=\"2\"/></fields><header/>"
                       "<params/></METADATA>"),
        QVariantList{oneField, none, none},
    };
    for (const QVariant& reply : metadata) {
        connection->Metadata = reply;
        const TNServerMetadata data = session.GetMetadata(QStringLiteral("P"));
        ASSERT_EQ(data.Fields.size(), 1);
        EXPECT_EQ(data.Fields[0].Name, "AMOUNT");
        EXPECT_EQ(data.Fields[0].DataType, TNDataType::dtLong);
        EXPECT_EQ(data.Fields[0].Length, 10);
        EXPECT_EQ(data.Fields[0].Scale, 2);
        EXPECT_TRUE(data.Header.isEmpty());
        EXPECT_TRUE(data.Params.isEmpty());
    }
    // A status reply without its element fails with the XML helpers' error.
    connection->Status = QStringLiteral("<JOB/>");
    // The JOB element has no status child, so decoding fails with an errors::Exception.
    EXPECT_THROW(session.GetJobStatus(1), errors::Exception);
}
