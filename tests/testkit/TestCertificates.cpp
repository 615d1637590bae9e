/*
 * Builds a throwaway TLS certificate set by running the openssl command-line tool with the given
 * folder as its working directory. Generate first fills in every output path. It then writes two
 * extension files and makes a self-signed CA. For server and client in turn it makes a key and a
 * signing request, which the CA signs. Last, it turns the plain client key into its encrypted,
 * combined-PEM and PKCS#12 forms. Each openssl step reads files that earlier steps wrote, so the
 * order of the calls matters. A failed step is recorded as a non-fatal test failure and the
 * remaining steps still run.
 */
#include "testkit/TestCertificates.h"

#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace testkit {

namespace {

// Relative file names in args resolve against folder, because it is the working directory. A
// timeout after 60 s, a crash or a nonzero exit code records a non-fatal failure with the command
// line and openssl's stderr, and returns false.
bool OpenSsl(const QString& folder, const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// True only if the file opens (created or emptied) and every byte is written.
bool Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

TestCertificates TestCertificates::Generate(const QString& folder)
{
    QDir dir(folder);
    TestCertificates c;
    c.CaCert = dir.filePath("ca.crt");
    c.ServerCert = dir.filePath("server.crt");
    c.ServerKey = dir.filePath("server.key");
    c.ClientCert = dir.filePath("client.crt");
    c.ClientKeyEncrypted = dir.filePath("client-enc.key");
    // The pass phrase is fixed here and handed to openssl as a "pass:" argument when the client
    // key is encrypted below.
    c.ClientKeyPass = QStringLiteral("k3y-Pass");
    c.ClientPem = dir.filePath("client.pem");
    c.ClientP12 = dir.filePath("client.p12");

    // Shared req options: each run makes a fresh P-256 EC key, and -nodes writes that key
    // unencrypted.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    Write(dir.filePath("server.ext"), "subjectAltName=IP:127.0.0.1\n");
    Write(dir.filePath("client.ext"), "extendedKeyUsage=clientAuth\n");
    // Self-signed CA valid for two days. ca.key stays in the folder because both signing steps
    // need it.
    OpenSsl(folder,
            QStringList{"req", "-x509"} + ec
                + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Test CA"});
    for (const QString& name : {QStringLiteral("server"), QStringLiteral("client")}) {
        // The server key is written under its final name. The client key gets a separate plain
        // name, because the three forms handed out are all derived from it.
        const QString plainKey = name == "server" ? QStringLiteral("server.key") : QStringLiteral("client-plain.key");
        OpenSsl(folder,
                QStringList{"req"} + ec
                    + QStringList{"-keyout", plainKey, "-out", name + ".csr", "-subj", "/CN=" + name});
        // -CAcreateserial makes the serial file on the first signing; the second signing reuses
        // it.
        OpenSsl(folder,
                {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                 "2", "-extfile", name + ".ext", "-out", name + ".crt"});
    }
    OpenSsl(folder,
            {"pkey", "-in", "client-plain.key", "-aes256", "-passout", "pass:" + c.ClientKeyPass, "-out",
             "client-enc.key"});
    // Needs client.crt from the loop; the file holds the certificate followed by the unencrypted
    // key.
    Write(c.ClientPem, ReadFile(c.ClientCert) + ReadFile(dir.filePath("client-plain.key")));
    OpenSsl(folder,
            {"pkcs12", "-export", "-in", "client.crt", "-inkey", "client-plain.key", "-passout", "pass:", "-out",
             "client.p12"});
    return c;
}

} // namespace testkit
