// Windows: the channel is a named pipe. Nothing of it is left behind by a
// listener, killed or not; its name is claimed while the listener lives, and
// a pipe of that name that someone else made is never joined.
#include "platform/ActivationChannel.h"

#include "ActivationFixture.h"
#include "platform/LocalChannel.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

using platform::TActivationListener;

namespace {

const QString Instance = QStringLiteral("Tesmar Soft Mutex: ClientUpdater_P");

class ActivationChannelTest : public TActivationFixture {
protected:
    ActivationChannelTest() : TActivationFixture(Instance) {}
};

TEST_F(ActivationChannelTest, MessageFromAnotherProcessReachesTheHandler)
{
    int activations = 0;
    TActivationListener listener([&] { ++activations; });
    ASSERT_TRUE(listener.Listen(Instance));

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
    raw.connectToServer(platform::LocalChannelName(Instance));
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write("HELLO, WORLD\n");
    raw.waitForBytesWritten(2000);
    EXPECT_TRUE(PumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(activations, 1);

    listener.Close();
    EXPECT_FALSE(platform::SendActivationMessage(Instance, 500));
    EXPECT_TRUE(second.Listen(Instance)) << "the name is free once its listener has closed";
}

TEST_F(ActivationChannelTest, NameOfAKilledListenerIsTakenOver)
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

    int activations = 0;
    TActivationListener listener([&] { ++activations; });
    ASSERT_TRUE(listener.Listen(Instance));
    QProcess sender;
    StartChild(sender, "DISABLED_Send");
    EXPECT_TRUE(PumpUntil([&] { return activations == 1; }));
    sender.waitForFinished(10000);
}

// A pipe of the channel's name that is not one of our listeners (made
// without claiming the name) is never joined: its maker would get our
// messages.
TEST_F(ActivationChannelTest, PlantedPipeIsRefused)
{
    QLocalServer planted;
    ASSERT_TRUE(planted.listen(platform::LocalChannelName(Instance)));
    TActivationListener listener([] {});
    EXPECT_FALSE(listener.Listen(Instance));
    planted.close();
    EXPECT_TRUE(listener.Listen(Instance));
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
