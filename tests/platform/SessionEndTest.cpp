/*
 * Runs this executable again as a child, filtered to the disabled helper, to check that SIGTERM
 * and SIGHUP reach the watcher's callback and let the child's event loop return 0. The helper
 * prints READY once its loop runs, and the parent sends the signal only then. A second test checks
 * in-process that a second watcher throws and that SIGTERM's earlier handler comes back
 * afterwards.
 */
#include "platform/SessionEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using platform::TSessionEndWatcher;

namespace {

// The child (this executable, filtered to the helper below) waits in its
// event loop; each signal ends it cleanly through the notice on its main
// thread.
TEST(SessionEnd, SignalEndsTheEventLoopCleanly)
{
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The helper's name starts with DISABLED_, so gtest runs it only with this flag.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=SessionEndChild.DISABLED_Wait"});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        // The loop also stops if the child exits before printing READY.
        while (!out.contains("READY") && child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            out += child.readAll();
        }
        ASSERT_TRUE(out.contains("READY")) << out.toStdString();
        ::kill(pid_t(child.processId()), signalNumber);
        ASSERT_TRUE(child.waitForFinished(10000));
        out += child.readAll();
        // A normal exit with code 0 means quit() ended the loop, not the signal's default action
        // or the 60-second fallback.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << signalNumber;
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QByteArray("SESSION END ") + QByteArray::number(signalNumber))) << out.toStdString();
    }
}

TEST(SessionEnd, PreviousHandlersComeBack)
{
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        int seen = 0;
        TSessionEndWatcher watcher([&](int s) { seen = s; });
        EXPECT_THROW(TSessionEndWatcher second({}), std::exception);
        ::raise(SIGTERM);
        EXPECT_TRUE(TSessionEndWatcher::Received());
        QDeadlineTimer deadline(5000);
        // The callback may run only once events are processed, so the test pumps events for up to
        // 5 seconds.
        while (seen == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(seen, SIGTERM);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Run only as the child of the test above.
TEST(SessionEndChild, DISABLED_Wait)
{
    TSessionEndWatcher watcher([](int s) {
        std::printf("SESSION END %d\n", s);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    // A zero-delay timer fires only after exec() has started the event loop.
    QTimer::singleShot(0, [] {
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
    });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
