// Linux: the session ends by SIGTERM or SIGHUP, sent with kill() or raise();
// the watcher must put back the signal handlers it found.
#include "platform/SessionEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using platform::TSessionEndReason;
using platform::TSessionEndWatcher;

namespace {

const char* ReasonName(TSessionEndReason reason)
{
    switch (reason) {
    case TSessionEndReason::LogOff:
        return "LogOff";
    case TSessionEndReason::Shutdown:
        return "Shutdown";
    case TSessionEndReason::Terminated:
        return "Terminated";
    }
    return "?";
}

// On Linux the session manager's SIGTERM says nothing more than "end", and
// SIGHUP means the session went away.
TSessionEndReason ExpectedReason(int signalNumber)
{
    return signalNumber == SIGHUP ? TSessionEndReason::LogOff : TSessionEndReason::Terminated;
}

// The child (this executable, filtered to the helper below) waits in its
// event loop; each signal ends it cleanly through the notice on its main
// thread, with the reason the signal stands for.
TEST(SessionEnd, SignalEndsTheEventLoopCleanly)
{
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=SessionEndChild.DISABLED_Wait"});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("READY") && child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            out += child.readAll();
        }
        ASSERT_TRUE(out.contains("READY")) << out.toStdString();
        ::kill(pid_t(child.processId()), signalNumber);
        ASSERT_TRUE(child.waitForFinished(10000));
        out += child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << signalNumber;
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QByteArray("SESSION END ") + ReasonName(ExpectedReason(signalNumber))))
            << out.toStdString();
    }
}

TEST(SessionEnd, PreviousHandlersComeBack)
{
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        std::optional<TSessionEndReason> seen;
        TSessionEndWatcher watcher([&](TSessionEndReason reason) { seen = reason; });
        EXPECT_THROW(TSessionEndWatcher second({}), std::exception);
        ::raise(SIGTERM);
        EXPECT_TRUE(TSessionEndWatcher::Received());
        QDeadlineTimer deadline(5000);
        while (!seen && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(seen, TSessionEndReason::Terminated);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Run only as the child of the test above.
TEST(SessionEndChild, DISABLED_Wait)
{
    TSessionEndWatcher watcher([](TSessionEndReason reason) {
        std::printf("SESSION END %s\n", ReasonName(reason));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, [] {
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
    });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
