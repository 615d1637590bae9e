// The same download over both transports to the application server.
//
// The reference server (started here with its CORBA endpoint on, on
// 127.0.0.1) publishes a 64000000-byte file; one client logs in anonymously
// and fetches it in 640 get_file parts of 100000 bytes (about 133 KB of
// reply each), once through the HTTP transport (TfxHTTPConnection, the
// pooled libcurl library, one kept-alive connection) and once through the
// CORBA transport (TCorbaIntf driving servintf.dll over omniORB, one GIOP
// connection). Both go through INServerConnection::ProcessJob exactly as
// the updater's server engine does; replies are checked for their size.
// Prints the best of three runs of each and the time ratio CORBA/HTTP.
//
// Usage: bench_corba_exchange [rounds=3]
#include "server/CorbaConnection.h"
#include "server/HttpConnection.h"
#include "support/IniFile.h"
#include "support/KsComObj.h"
#include "support/Md5.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

QString Task(const QString& name, const QString& action, const QString& attributes)
{
    const QString trust = QString::fromLatin1(support::Md5Hex((name + action).toUtf8()).toLower());
    return QStringLiteral("<%1 action=\"%2\" %3 TRUST_CODE=\"%4\" compress_result=\"0\"/>")
        .arg(name, action, attributes, trust);
}

double Download(server::INServerConnection& connection, int& bad)
{
    const QString login = connection.ProcessJob(
        Task("SESSIONPROVIDER", "authentication",
             "LOGIN=\"nobody\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" BUDGET_ID=\"0\" "
             "CURDATE=\"2026-12-16\""),
        false);
    const qsizetype at = login.indexOf("SESSION_ID=\"");
    connection.SetSessionID(login.mid(at + 12, login.indexOf('"', at + 12) - at - 12).toLongLong());
    bad = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 640; ++i) {
        const QString reply = connection.ProcessJob(
            Task("CLIENTUPDATE", "get_file",
                 QStringLiteral("file_name=\"big.dat\" max_size=\"100000\" offset=\"%1\"").arg(i * 100000LL)),
            false);
        if (reply.size() < 133000)
            ++bad;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("release");
    {
        QFile big(dir.filePath("release/big.dat"));
        if (!big.open(QIODevice::WriteOnly))
            return 2;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 left = 64000000; left > 0; left -= block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            big.write(block.constData(), std::min<qint64>(left, block.size()));
        }
    }
    QFile resources(dir.filePath("resources.xml"));
    if (!resources.open(QIODevice::WriteOnly))
        return 2;
    resources.write("<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"*.DAT\"/>"
                    "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
    resources.close();

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(UPDATER_APPSERVER_PATH),
                 {"--release", dir.filePath("release"), "--port", "0", "--set", "server.log_requests=0", "--set",
                  "release.resource_description=" + dir.filePath("resources.xml"), "--set", "corba.enabled=1"});
    QByteArray out;
    while (!out.contains("\nPORT=") || !out.endsWith('\n')) {
        if (!server.waitForReadyRead(15000)) {
            std::fprintf(stderr, "server did not start\n");
            return 2;
        }
        out += server.readAllStandardOutput();
    }
    auto value = [&out](const QByteArray& key) {
        const qsizetype at = out.indexOf(key);
        return out.mid(at + key.size(), out.indexOf('\n', at) - at - key.size()).trimmed();
    };
    const QString httpUrl = "http://127.0.0.1:" + value("\nPORT=") + "/";
    const QString corbaEntry = "127.0.0.1:" + value("CORBA_PORT=");
    std::printf("server: HTTP %s, CORBA %s; 640 get_file parts of a 64000000-byte file\n", qPrintable(httpUrl),
                qPrintable(corbaEntry));

    support::RegisterComLibrary(QStringLiteral(UPDATER_SERVINTF_PATH));
    const auto httpIni = support::TMemIniFile::FromText("[HTTP]\nURL=" + httpUrl + "\n");
    const auto corbaIni = support::TMemIniFile::FromText("[CORBA]\nServer=" + corbaEntry + "\n");
    double http = 1e9, corba = 1e9;
    int badHttp = 0, badCorba = 0;
    for (int round = 0; round < rounds; ++round) { // alternating, best of each
        server::TfxHTTPConnection h(&httpIni);
        http = std::min(http, Download(h, badHttp));
        server::TCorbaIntf c(&corbaIni);
        c.Connect(QStringLiteral("nobody"), false);
        corba = std::min(corba, Download(c, badCorba));
    }
    const double mib = 640 * 133400.0 / (1 << 20);
    std::printf("  HTTP:  %.3f s = %.0f parts/s, ~%.0f MiB/s of replies (%d bad)\n", http, 640 / http, mib / http,
                badHttp);
    std::printf("  CORBA: %.3f s = %.0f parts/s, ~%.0f MiB/s of replies (%d bad)\n", corba, 640 / corba, mib / corba,
                badCorba);
    std::printf("  time ratio CORBA/HTTP: %.2f\n", corba / http);
    server.terminate();
    server.waitForFinished(5000);
    return badHttp || badCorba ? 1 : 0;
}
