// Linux: the channel is a socket file of the private named-object folder;
// it goes with its listener, and one left by a killed listener is taken
// over. (Windows: ActivationChannelTest_win.cpp.)
#include "platform/ActivationChannel.h"

#include "ActivationFixture.h"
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

// The fixture points XDG_RUNTIME_DIR at a temporary folder of its own and passes this name to its
// children as ACTIVATION_INSTANCE, so every socket file these tests make lives in that folder.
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
    // A listening listener shows as a socket file, named from the instance with the ".sock"
    // suffix, in the private named-object folder.
    EXPECT_TRUE(QFileInfo::exists(platform::NamedObjectPath(Instance, ".sock")));

    // A second listener of the same name is refused while the first lives.
    TActivationListener second([] {});
    EXPECT_FALSE(second.Listen(Instance));

    QProcess child;
    StartChild(child, "DISABLED_Send");
    // Waiting for both the activation and the child's end means the exit code read next belongs to
    // a child that has finished.
    EXPECT_TRUE(PumpUntil([&] { return activations == 1 && child.state() == QProcess::NotRunning; }));
    // The child's channels are merged, so on failure this prints the helper test's whole output.
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(activations, 1);

    // Anything but the message is dropped without an activation.
    QLocalSocket raw;
    raw.connectToServer(platform::NamedObjectPath(Instance, ".sock"));
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write("HELLO, WORLD\n");
    raw.waitForBytesWritten(2000);
    // The listener drops a connection that sends anything but the message; waiting for the
    // disconnect makes sure the line was handled before the count is checked.
    EXPECT_TRUE(PumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(activations, 1);

    // Closing removes the socket file, so a sender with a 500 ms timeout then finds nobody.
    listener.Close();
    EXPECT_FALSE(QFileInfo::exists(platform::NamedObjectPath(Instance, ".sock")));
    EXPECT_FALSE(platform::SendActivationMessage(Instance, 500));
}

TEST_F(ActivationChannelTest, SocketOfAKilledListenerIsTakenOver)
{
    QProcess child;
    StartChild(child, "DISABLED_Listen");
    QByteArray out;
    // Reads until the child prints LISTENING or ends, so the refusal below is checked only while
    // the child really holds the name.
    while (!out.contains("LISTENING") && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAll();
    }
    ASSERT_TRUE(out.contains("LISTENING")) << out.toStdString();
    TActivationListener refused([] {});
    EXPECT_FALSE(refused.Listen(Instance));

    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // A killed listener runs no clean-up, so its socket file stays behind; the Listen below has to
    // take that stale file over.
    ASSERT_TRUE(QFileInfo::exists(platform::NamedObjectPath(Instance, ".sock")));

    int activations = 0;
    TActivationListener listener([&] { ++activations; });
    ASSERT_TRUE(listener.Listen(Instance));
    QProcess sender;
    StartChild(sender, "DISABLED_Send");
    EXPECT_TRUE(PumpUntil([&] { return activations == 1; }));
    // Lets the sender end before its QProcess is destroyed.
    sender.waitForFinished(10000);
}

// Helpers, run only as children of the tests above.
TEST(ActivationChild, DISABLED_Send)
{
    // The child's exit code follows this expectation, which is what the parent tests check.
    EXPECT_TRUE(platform::SendActivationMessage(qEnvironmentVariable("ACTIVATION_INSTANCE")));
}

TEST(ActivationChild, DISABLED_Listen)
{
    TActivationListener listener([] {});
    ASSERT_TRUE(listener.Listen(qEnvironmentVariable("ACTIVATION_INSTANCE")));
    std::fputs("LISTENING\n", stdout);
    std::fflush(stdout);
    // Keeps the listener alive and serving for up to a minute; the parent tests kill this child
    // long before that.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

} // namespace
