// The Windows lane's launcher of reference servers, run for real on Linux:
// a test connection starts a server with a Windows path among its
// arguments (mapped through the wine prefix's drive link, as wine makes
// it) and another inside its settings file, gets its ports and its log; another connection kills it by its port;
// a connection that closes takes its server with it; bad requests are
// refused. Linux only: the launcher is the Linux side of the lane.
#include "testkit/AppServerProcess.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

class TLauncherConnection {
public:
    explicit TLauncherConnection(int port)
    {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        EXPECT_TRUE(FSocket.waitForConnected(10000));
    }
    void Send(const QByteArray& text)
    {
        FSocket.write(text);
        FSocket.waitForBytesWritten(10000);
    }
    QByteArray Line()
    {
        while (!FSocket.canReadLine())
            if (!FSocket.waitForReadyRead(30000))
                return {};
        return FSocket.readLine().trimmed();
    }
    QByteArray Bytes(qsizetype n)
    {
        QByteArray bytes;
        while (bytes.size() < n && (FSocket.bytesAvailable() > 0 || FSocket.waitForReadyRead(30000)))
            bytes += FSocket.read(n - bytes.size());
        return bytes;
    }
    // START with the arguments; the server's port, 0 when it did not start.
    int Start(const QStringList& arguments, QByteArray* failure = nullptr)
    {
        QByteArray request = "START " + QByteArray::number(arguments.size()) + "\n";
        for (const QString& a : arguments)
            request += a.toUtf8() + "\n";
        Send(request);
        int port = 0;
        for (QByteArray line = Line(); !line.isEmpty(); line = Line()) {
            if (line.startsWith("PORT="))
                port = line.mid(5).toInt();
            if (line == "READY")
                return port;
            if (line.startsWith("FAILED")) {
                if (failure)
                    *failure = line;
                return 0;
            }
        }
        return 0;
    }
    void Close() { FSocket.disconnectFromHost(); }

private:
    QTcpSocket FSocket;
};

bool Answers(int port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return probe.waitForConnected(2000);
}

TEST(AppServerLauncher, StartsMapsPathsKillsAndCleansUp)
{
    testkit::TempDir root;
    // A wine prefix as wine lays it out: drive z: is a link to "/".
    ASSERT_TRUE(QDir().mkpath(root.File("wine/dosdevices")));
    ASSERT_TRUE(QFile::link("/", root.File("wine/dosdevices/z:")));
    root.Write("release/Core.bpl", "core");
    // The settings name another file the Windows way, with forward slashes;
    // a server that cannot read it does not start.
    root.Write("resources.xml", "<RESOURCELIST CAPTION=\"drive-linked\"><RESOURCE/></RESOURCELIST>");
    root.Write("server.ini", "[release]\nresource_description=Z:" + root.File("resources.xml").toUtf8() + "\n");
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", root.File("wine"));
    launcher.setProcessEnvironment(env);
    launcher.start(QStringLiteral(UPDATER_APPSERVER_LAUNCHER_PATH), {QStringLiteral(UPDATER_APPSERVER_PATH)});
    ASSERT_TRUE(launcher.waitForStarted(10000));
    ASSERT_TRUE(launcher.waitForReadyRead(10000));
    const QByteArray first = launcher.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("LAUNCHER_PORT=")) << first.toStdString();
    const int launcherPort = first.mid(14).toInt();

    // The release folder given as Windows sees it.
    const QString windowsRelease = "Z:" + QString(root.File("release")).replace('/', '\\');
    TLauncherConnection test(launcherPort);
    const QString windowsSettings = "Z:" + QString(root.File("server.ini")).replace('/', '\\');
    const int serverPort = test.Start({"--config", windowsSettings, "--release", windowsRelease, "--port", "0"});
    ASSERT_GT(serverPort, 0);
    testkit::WireClient client(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort));
    EXPECT_EQ(client.PostForm({{"task", "<TASK NAME=\"client_update_params\"/>"}}).Status, 200);
    test.Send("LOG\n");
    const QByteArray head = test.Line();
    ASSERT_TRUE(head.startsWith("LOG ")) << head.toStdString();
    EXPECT_FALSE(test.Bytes(head.mid(4).toLongLong()).isEmpty());

    // Another connection kills it by its port.
    TLauncherConnection killer(launcherPort);
    killer.Send("KILL " + QByteArray::number(serverPort) + "\n");
    EXPECT_EQ(killer.Line(), "OK");
    EXPECT_TRUE(testkit::WaitFor([&] { return !Answers(serverPort); }, 10000));

    // A second server goes with its connection.
    TLauncherConnection second(launcherPort);
    const int secondPort = second.Start({"--release", windowsRelease, "--port", "0"});
    ASSERT_GT(secondPort, 0);
    EXPECT_TRUE(Answers(secondPort));
    second.Close();
    EXPECT_TRUE(testkit::WaitFor([&] { return !Answers(secondPort); }, 15000));

    // Refusals: a count out of bounds, an unknown request, a server that
    // cannot start (no such release folder).
    TLauncherConnection bad(launcherPort);
    bad.Send("START 100000\n");
    EXPECT_TRUE(bad.Line().startsWith("FAILED"));
    bad.Send("FORMAT C:\n");
    EXPECT_TRUE(bad.Line().startsWith("FAILED"));
    QByteArray failure;
    EXPECT_EQ(bad.Start({"--release", "Z:\\no\\such\\release", "--port", "0"}, &failure), 0);
    EXPECT_TRUE(failure.startsWith("FAILED")) << failure.toStdString();

    launcher.kill();
    launcher.waitForFinished(5000);
}

} // namespace
