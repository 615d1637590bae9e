// A listener that waits for its channel: refused while another listener
// has the name, it takes the channel once that one closes or its process
// is killed, and the messages reach it from then on. The same on every
// system (the channel itself: ActivationChannelTest_<system>.cpp, whose
// helper children ActivationChild.DISABLED_Listen and DISABLED_Send this
// file starts too).
#include "platform/ActivationChannel.h"

#include "ActivationFixture.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::TActivationListener;

namespace {

const QString Instance = QStringLiteral("Tesmar Soft Mutex: ClientUpdater_W");

class ActivationListenerTest : public TActivationFixture {
protected:
    ActivationListenerTest() : TActivationFixture(Instance) {}

    // The activation message from another process, with the event loop
    // running meanwhile; true when it was taken.
    bool SendFromChild() const
    {
        QProcess sender;
        StartChild(sender, "DISABLED_Send");
        PumpUntil([&] { return sender.state() == QProcess::NotRunning; });
        return sender.exitStatus() == QProcess::NormalExit && sender.exitCode() == 0;
    }
};

TEST_F(ActivationListenerTest, ListenWhenFreeTakesTheChannelOnceItsListenerLetsGo)
{
    // The first listener: one of this process, or a child's.
    struct TFirst {
        int Activations = 0;
        std::unique_ptr<TActivationListener> Own;
        QProcess Child;
        ~TFirst()
        {
            Child.kill();
            Child.waitForFinished(10000);
        }
    };
    const struct {
        const char* name;
        std::function<void(TFirst&)> start;
        std::function<void(TFirst&)> letGo;
    } cases[] = {
        {"the first listener closes",
         [](TFirst& first) {
             first.Own = std::make_unique<TActivationListener>([&first] { ++first.Activations; });
             ASSERT_TRUE(first.Own->Listen(Instance));
         },
         [](TFirst& first) { first.Own->Close(); }},
        {"the first listener's process is killed",
         [this](TFirst& first) {
             StartChild(first.Child, "DISABLED_Listen");
             QByteArray out;
             while (!out.contains("LISTENING") && first.Child.state() == QProcess::Running) {
                 first.Child.waitForReadyRead(200);
                 out += first.Child.readAll();
             }
             ASSERT_TRUE(out.contains("LISTENING")) << out.toStdString();
         },
         [](TFirst& first) {
             first.Child.kill();
             ASSERT_TRUE(first.Child.waitForFinished(10000));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFirst first;
        c.start(first);
        if (testing::Test::HasFatalFailure())
            return;

        int activations = 0;
        TActivationListener waiting([&] { ++activations; });
        EXPECT_FALSE(waiting.ListenWhenFree(Instance));
        EXPECT_FALSE(waiting.IsListening());
        if (first.Own) {
            EXPECT_TRUE(SendFromChild());
            EXPECT_TRUE(PumpUntil([&] { return first.Activations == 1; }));
        }

        c.letGo(first);
        ASSERT_TRUE(PumpUntil([&] { return waiting.IsListening(); }));
        EXPECT_TRUE(SendFromChild());
        EXPECT_TRUE(PumpUntil([&] { return activations == 1; }));
        EXPECT_EQ(first.Activations, first.Own ? 1 : 0);
    }
}

} // namespace
