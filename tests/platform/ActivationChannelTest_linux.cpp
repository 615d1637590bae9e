// Linux: the channel is a socket file of the private named-object folder;
// it goes with its listener, and one left by a killed listener is taken
// over. (Windows: ActivationChannelTest_win.cpp.)
#include "platform/ActivationChannel.h"
#include "platform/NamedObjects.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

using platform::TActivationListener;

namespace {

const QString Instance = QStringLiteral("Tesmar Soft Mutex: ClientUpdater_P");

class ActivationChannelTest : public ::testing::Test {
protected:
    testkit::TempDir FRuntime;
    testkit::TScopedEnv FEnv{"XDG_RUNTIME_DIR", FRuntime.Path().toUtf8()};

    // This executable, filtered to one of the helpers below.
    static void StartChild(QProcess& child, const char* helper)
    {
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACTIVATION_INSTANCE", Instance);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=ActivationChild.") + helper});
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    // Runs the event loop until pred holds or the time is up.
    template <class Pred> static bool PumpUntil(Pred pred, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
};

TEST_F(ActivationChannelTest, MessageFromAnotherProcessReachesTheHandler)
{
    int activations = 0;
    TActivationListener listener([&] { ++activations; });
    ASSERT_TRUE(listener.Listen(Instance));
    EXPECT_TRUE(QFileInfo::exists(platform::NamedObjectPath(Instance, ".sock")));

    // A second listener of the same name is refused while the first lives.
    TActivationListener second([] {});
    EXPECT_FALSE(second.Listen(Instance));

    QProcess child;
    StartChild(child, "DISABLED_Send");
    EXPECT_TRUE(PumpUntil([&] { return activations == 1 && child.state() == QProcess::NotRunning; }));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(activations, 1);

    // Anything but the message is dropped without an activation.
    QLocalSocket raw;
    raw.connectToServer(platform::NamedObjectPath(Instance, ".sock"));
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write("HELLO, WORLD\n");
    raw.waitForBytesWritten(2000);
    EXPECT_TRUE(PumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(activations, 1);

    listener.Close();
    EXPECT_FALSE(QFileInfo::exists(platform::NamedObjectPath(Instance, ".sock")));
    EXPECT_FALSE(platform::SendActivationMessage(Instance, 500));
}

TEST_F(ActivationChannelTest, SocketOfAKilledListenerIsTakenOver)
{
    QProcess child;
    StartChild(child, "DISABLED_Listen");
    QByteArray out;
    while (!out.contains("LISTENING") && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAll();
    }
    ASSERT_TRUE(out.contains("LISTENING")) << out.toStdString();
    TActivationListener refused([] {});
    EXPECT_FALSE(refused.Listen(Instance));

    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(platform::NamedObjectPath(Instance, ".sock")));

    int activations = 0;
    TActivationListener listener([&] { ++activations; });
    ASSERT_TRUE(listener.Listen(Instance));
    QProcess sender;
    StartChild(sender, "DISABLED_Send");
    EXPECT_TRUE(PumpUntil([&] { return activations == 1; }));
    sender.waitForFinished(10000);
}

// Helpers, run only as children of the tests above.
TEST(ActivationChild, DISABLED_Send)
{
    EXPECT_TRUE(platform::SendActivationMessage(qEnvironmentVariable("ACTIVATION_INSTANCE")));
}

TEST(ActivationChild, DISABLED_Listen)
{
    TActivationListener listener([] {});
    ASSERT_TRUE(listener.Listen(qEnvironmentVariable("ACTIVATION_INSTANCE")));
    std::fputs("LISTENING\n", stdout);
    std::fflush(stdout);
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

} // namespace
