// The wake signal that ends a job poller's wait, and the default sleeper's
// wait on it: woken before or during the wait, it ends the wait; not woken,
// the wait takes its time. No upper bound on time: a wait that a wake does
// not end would only make the test run for ten minutes.
#include "support/Sleeper.h"
#include "support/WakeSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(WakeSignal, AWakeEndsTheWaitBeforeOrDuringIt)
{
    using namespace std::chrono;
    const struct {
        const char* Name;
        bool ThroughSleeper;
    } cases[] = {{"signal", false}, {"default sleeper", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto wait = [&](support::TWakeSignal& wake, int ms) {
            return c.ThroughSleeper ? support::SleeperHook().Default().SleepUnlessWoken(ms, wake) : wake.WaitFor(ms);
        };
        // Not woken: the whole time passes.
        support::TWakeSignal idle;
        const auto start = steady_clock::now();
        EXPECT_TRUE(wait(idle, 50));
        EXPECT_GE(steady_clock::now() - start, milliseconds(50));
        EXPECT_FALSE(idle.Woken());

        // Woken before: no wait at all, and it stays woken.
        support::TWakeSignal early;
        early.Wake();
        EXPECT_FALSE(wait(early, 600000));
        EXPECT_FALSE(wait(early, 600000));

        // Woken during a ten-minute wait, from another thread.
        support::TWakeSignal late;
        std::thread waker([&] {
            std::this_thread::sleep_for(milliseconds(20));
            late.Wake();
        });
        EXPECT_FALSE(wait(late, 600000));
        waker.join();
        EXPECT_TRUE(late.Woken());
    }
}
