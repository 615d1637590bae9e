/*
 * Checks THook<INamed>. Get returns the installed implementation, or the default given to the
 * constructor when none is installed. Install swaps in a pointer and returns the one it replaced,
 * and nullptr goes back to the default. TScopedHook installs for one scope and, on leaving it,
 * puts back whatever was installed before, also when an exception leaves the scope. The last test
 * reads through Get on another thread while the main thread installs and removes.
 */
#include "platform/Hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class INamed {
public:
    virtual ~INamed() = default;
    virtual int Name() const = 0;
};

class TNamed final : public INamed {
public:
    explicit TNamed(int name) : FName(name) {}
    int Name() const override { return FName; }

private:
    int FName;
};

} // namespace

TEST(Hook, InstallReturnsThePreviousAndNullRestoresTheDefault)
{
    TNamed fallback(0), one(1), two(2);
    platform::THook<INamed> hook(fallback);
    EXPECT_EQ(hook.Get().Name(), 0);
    EXPECT_EQ(hook.Installed(), nullptr);

    EXPECT_EQ(hook.Install(&one), nullptr);
    EXPECT_EQ(hook.Get().Name(), 1);
    EXPECT_EQ(hook.Install(&two), &one);
    EXPECT_EQ(hook.Get().Name(), 2);
    EXPECT_EQ(hook.Install(nullptr), &two);
    EXPECT_EQ(hook.Get().Name(), 0);
    EXPECT_EQ(&hook.Default(), &fallback);
}

TEST(Hook, ScopesNestAndPutBackWhatWasInstalled)
{
    TNamed fallback(0), one(1), two(2);
    platform::THook<INamed> hook(fallback);
    hook.Install(&one);
    try {
        const platform::TScopedHook outer(hook, &two);
        EXPECT_EQ(hook.Get().Name(), 2);
        {
            const platform::TScopedHook inner(hook, nullptr);
            EXPECT_EQ(hook.Get().Name(), 0);
        }
        EXPECT_EQ(hook.Get().Name(), 2);
        throw 1;
    } catch (int) {}
    EXPECT_EQ(hook.Get().Name(), 1);
    hook.Install(nullptr);
}

TEST(Hook, ReadersOnOtherThreadsSeeAWholeImplementation)
{
    TNamed fallback(0), one(1);
    platform::THook<INamed> hook(fallback);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const int name = hook.Get().Name();
            // Any name other than 0 or 1 would mean Get returned something that was neither the
            // default nor the installed object.
            if (name != 0 && name != 1)
                ++wrong;
        }
    });
    for (int i = 0; i < 10000; ++i) {
        const platform::TScopedHook installed(hook, &one);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}
