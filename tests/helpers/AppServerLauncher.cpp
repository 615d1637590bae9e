// appserver_launcher: starts reference servers (the Linux `appserver`) for
// test programs that cannot start a Linux program themselves - the Windows
// tests running under wine. The Windows lane starts one launcher; it
// listens on 127.0.0.1 only, prints "LAUNCHER_PORT=<port>" on its standard
// output and serves each test connection until it closes:
//
//   START <n>\n <argument>\n x n   starts `appserver` with the arguments
//                                  (the test gives "--port"); answers the server's start-up
//                                  lines ("CORBA_PORT=", "PORT=") and then
//                                  "READY\n", or "FAILED <why>\n"
//   LOG\n                          "LOG <size>\n" and the server's log so far
//   KILL\n / STOP\n                ends the server (SIGKILL / SIGTERM, then
//                                  SIGKILL after 5 s); "OK\n" once it ended
//   KILL <port>\n                  SIGKILL to the server (of any connection)
//                                  listening on that port; "OK\n" at once
//
// One server per connection; when the connection closes, its server is
// stopped, so a test that crashed leaves nothing running. Arguments that
// are Windows paths ("X:\..." alone or after "name=") are turned into the
// Unix paths the wine prefix maps their drive to ($WINEPREFIX/dosdevices).
// Paths inside the files a server reads (its settings name other files)
// are not rewritten: the servers run in a folder of the launcher's own
// that holds a link "X:" (and "x:") to each drive's folder, so a Windows
// path with forward slashes, "C:/users/...", reads there as a relative
// path to the same file.
// A request line is at most 64 KiB and a START at most 256 arguments.
//
//   appserver_launcher <appserver executable>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype kMaxLine = 64 * 1024;
constexpr int kMaxArguments = 256;

// "C:\a\b" or "C:/a/b" -> "<the drive's folder>/a/b"; other text as it is.
QString UnixPathOf(const QString& text)
{
    static const QRegularExpression windowsPath(QStringLiteral("^(.*=)?([A-Za-z]):[\\\\/](.*)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = windowsPath.match(text);
    if (!m.hasMatch())
        return text;
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    const QString drive = prefix + QStringLiteral("/dosdevices/") + m.captured(2).toLower() + QStringLiteral(":");
    QString root = QFileInfo(drive).canonicalFilePath();
    if (root.isEmpty())
        return text;
    if (!root.endsWith(u'/'))
        root += u'/';
    return m.captured(1) + root + QString(m.captured(3)).replace(u'\\', u'/');
}

// A folder with a link per wine drive, in both letter cases, to the drive's
// folder; the servers' working folder. Empty when there is no wine prefix.
QString MakeDriveFolder(const QTemporaryDir& folder)
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    const QDir devices(prefix + QStringLiteral("/dosdevices"));
    static const QRegularExpression driveName(QStringLiteral("^[a-z]:$"));
    for (const QString& name : devices.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!driveName.match(name).hasMatch())
            continue;
        const QString target = QFileInfo(devices.filePath(name)).canonicalFilePath();
        if (target.isEmpty())
            continue;
        QFile::link(target, folder.filePath(name));
        QFile::link(target, folder.filePath(name.toUpper()));
    }
    return folder.path();
}

class TSession : public QObject {
public:
    TSession(QTcpSocket* socket, QString appserver, QString drives)
        : FSocket(socket), FAppServer(std::move(appserver)), FDrives(std::move(drives))
    {
        Sessions().insert(this);
        connect(FSocket, &QTcpSocket::readyRead, this, [this] { Serve(); });
        connect(FSocket, &QTcpSocket::disconnected, this, [this] {
            StopServer(false);
            deleteLater();
        });
    }
    ~TSession() override
    {
        Sessions().remove(this);
        StopServer(true);
    }

    static QSet<TSession*>& Sessions()
    {
        static QSet<TSession*> sessions;
        return sessions;
    }

private:
    void Serve()
    {
        while (FSocket->canReadLine() || FSocket->bytesAvailable() > kMaxLine) {
            const QByteArray line = FSocket->readLine(kMaxLine + 1).trimmed();
            if (line.size() > kMaxLine) {
                FSocket->abort();
                return;
            }
            if (FArgumentsLeft > 0) {
                FArguments << UnixPathOf(QString::fromUtf8(line));
                if (--FArgumentsLeft == 0)
                    StartServer();
            } else if (line.startsWith("START ")) {
                bool ok = false;
                const int n = line.mid(6).toInt(&ok);
                if (!ok || n < 0 || n > kMaxArguments || FServer) {
                    Answer("FAILED bad START\n");
                    continue;
                }
                FArguments.clear();
                FArgumentsLeft = n;
                if (n == 0)
                    StartServer();
            } else if (line == "LOG") {
                const QByteArray log = ReadLog();
                Answer("LOG " + QByteArray::number(log.size()) + "\n" + log);
            } else if (line.startsWith("KILL ")) {
                const int port = line.mid(5).toInt();
                for (TSession* session : Sessions())
                    if (session->FPort == port && port > 0 && session->FServer)
                        ::kill(pid_t(session->FServer->processId()), SIGKILL);
                Answer("OK\n");
            } else if (line == "KILL" || line == "STOP") {
                StopServer(line == "KILL");
                Answer("OK\n");
            } else {
                Answer("FAILED unknown request\n");
            }
        }
    }

    void Answer(const QByteArray& text)
    {
        FSocket->write(text);
        FSocket->flush();
    }

    void StartServer()
    {
        FServer = std::make_unique<QProcess>();
        FServer->setProgram(FAppServer);
        FServer->setArguments(FArguments);
        FServer->setWorkingDirectory(FDrives);
        FServer->setStandardErrorFile(FLogDir.filePath(QStringLiteral("appserver.log")));
        FServer->start();
        if (!FServer->waitForStarted(10000)) {
            Answer("FAILED cannot start " + FAppServer.toUtf8() + "\n");
            FServer.reset();
            return;
        }
        QByteArray out;
        while (!out.contains("PORT=") || !out.endsWith('\n')) {
            if (!FServer->waitForReadyRead(15000))
                break;
            out += FServer->readAllStandardOutput();
            if (out.size() > kMaxLine)
                break;
        }
        // "PORT=" ends the start-up lines; "CORBA_PORT=" may come first.
        bool ready = false;
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("PORT=")) {
                ready = true;
                FPort = line.mid(5).trimmed().toInt();
            }
        if (!ready) {
            Answer("FAILED " + ReadLog().replace('\n', ' ').left(4000) + "\n");
            StopServer(true);
            return;
        }
        Answer(out + (out.endsWith('\n') ? "" : "\n") + "READY\n");
    }

    QByteArray ReadLog() const
    {
        QFile log(FLogDir.filePath(QStringLiteral("appserver.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    void StopServer(bool kill)
    {
        if (!FServer)
            return;
        if (FServer->state() != QProcess::NotRunning) {
            if (kill) {
                FServer->kill();
            } else {
                FServer->terminate();
                if (!FServer->waitForFinished(5000))
                    FServer->kill();
            }
            FServer->waitForFinished(5000);
        }
        FServer.reset();
    }

    QTcpSocket* FSocket;
    const QString FAppServer;
    const QString FDrives;
    QStringList FArguments;
    int FArgumentsLeft = 0;
    int FPort = 0;
    std::unique_ptr<QProcess> FServer;
    QTemporaryDir FLogDir;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: appserver_launcher <appserver executable>\n");
        return 2;
    }
    const QString appserver = args[1];
    const QTemporaryDir drives;
    if (!drives.isValid()) {
        std::fprintf(stderr, "appserver_launcher: no temporary folder\n");
        return 1;
    }
    const QString driveFolder = MakeDriveFolder(drives);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "appserver_launcher: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            new TSession(socket, appserver, driveFolder);
        }
    });
    std::printf("LAUNCHER_PORT=%d\n", int(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
