// Windows: the session ends by messages to the watcher's hidden top-level
// window (class "ClientUpdaterSessionEnd"): WM_QUERYENDSESSION, then
// WM_ENDSESSION with the flags that tell why; another process asking the
// program to end posts WM_CLOSE. The tests send them to the window as the
// system would (under wine, top-level windows need its null graphics
// driver: HKCU\Software\Wine\Drivers, Graphics=null).
#include "platform/SessionEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <windows.h>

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

// The watcher's window of the process, or null.
HWND WatcherWindow(DWORD processId)
{
    struct TSearch {
        DWORD ProcessId;
        HWND Found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s->ProcessId && std::wstring(name) == L"ClientUpdaterSessionEnd") {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

struct TEndCase {
    UINT Message; // WM_ENDSESSION or WM_CLOSE
    LPARAM Flags;
    TSessionEndReason Expected;
};

// The child (this executable, filtered to the helper below) waits in its
// event loop; each way the session ends reaches it on its main thread with
// the reason the message gives, and it ends cleanly.
TEST(SessionEnd, MessageEndsTheEventLoopCleanly)
{
    const TEndCase cases[] = {
        {WM_ENDSESSION, LPARAM(ENDSESSION_LOGOFF), TSessionEndReason::LogOff},
        {WM_ENDSESSION, 0, TSessionEndReason::Shutdown},
        {WM_ENDSESSION, LPARAM(ENDSESSION_CLOSEAPP), TSessionEndReason::Terminated},
        {WM_CLOSE, 0, TSessionEndReason::Terminated},
    };
    for (const TEndCase& c : cases) {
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
        const HWND window = WatcherWindow(DWORD(child.processId()));
        ASSERT_NE(window, nullptr);
        DWORD_PTR answer = 0;
        if (c.Message == WM_ENDSESSION) {
            ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, c.Flags, SMTO_NORMAL, 60000, &answer), 0);
            EXPECT_EQ(answer, DWORD_PTR(TRUE));
            ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, c.Flags, SMTO_NORMAL, 60000, &answer), 0);
        } else {
            ASSERT_NE(PostMessageW(window, WM_CLOSE, 0, 0), 0);
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        out += child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QByteArray("SESSION END ") + ReasonName(c.Expected))) << out.toStdString();
    }
}

// One watcher at a time; a session end that is asked about but then does
// not happen is no notice; the window goes with the watcher.
TEST(SessionEnd, OneWatcherAndItsWindowGoWithIt)
{
    {
        std::optional<TSessionEndReason> seen;
        TSessionEndWatcher watcher([&](TSessionEndReason reason) { seen = reason; });
        EXPECT_THROW(TSessionEndWatcher second({}), std::exception);
        const HWND window = WatcherWindow(GetCurrentProcessId());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), LRESULT(TRUE));
        SendMessageW(window, WM_ENDSESSION, FALSE, 0);
        EXPECT_FALSE(seen);
        EXPECT_FALSE(TSessionEndWatcher::Received());
        SendMessageW(window, WM_ENDSESSION, TRUE, LPARAM(ENDSESSION_LOGOFF));
        EXPECT_TRUE(TSessionEndWatcher::Received());
        EXPECT_EQ(seen, TSessionEndReason::LogOff);
    }
    EXPECT_EQ(WatcherWindow(GetCurrentProcessId()), nullptr);
    TSessionEndWatcher again({});
    EXPECT_FALSE(TSessionEndWatcher::Received());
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
