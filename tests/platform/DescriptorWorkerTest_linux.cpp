// The Linux layer's descriptor worker: a holding worker keeps what it is
// handed until Start and then works it off in order, closing each; one that
// does not hold works at once; Hand refuses past the bound, which a low
// descriptor limit lowers; the end of the worker works off what it still
// holds. Each descriptor handed is a copy of a pipe's writing end, and the
// work writes one byte: the bytes read from the pipe tell what was done,
// and the end of the pipe tells that every copy was closed.
#include "platform/DescriptorWorker_linux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using platform::TDescriptorWorker;

namespace {

void WriteMark(int fd) { ASSERT_EQ(::write(fd, "x", 1), 1); }

class Pipe {
public:
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            FRead = fds[0];
            FWrite = fds[1];
        }
    }
    ~Pipe()
    {
        for (const int fd : {FRead, FWrite})
            if (fd >= 0)
                ::close(fd);
    }
    int Copy() const { return ::dup(FWrite); }
    void CloseWriting()
    {
        ::close(FWrite);
        FWrite = -1;
    }
    // What the pipe holds now, without waiting.
    std::string Available() const
    {
        const int flags = ::fcntl(FRead, F_GETFL);
        ::fcntl(FRead, F_SETFL, flags | O_NONBLOCK);
        std::string all;
        char buffer[512];
        for (ssize_t n; (n = ::read(FRead, buffer, sizeof buffer)) > 0;)
            all.append(buffer, size_t(n));
        ::fcntl(FRead, F_SETFL, flags);
        return all;
    }
    // True when every writing end is closed (the read sees the end).
    bool AllClosed() const
    {
        char c;
        return ::read(FRead, &c, 1) == 0;
    }

private:
    int FRead = -1;
    int FWrite = -1;
};

// Hands `count` copies of the pipe's writing end to the worker; how many
// it took (those it refused are closed here).
int HandCopies(TDescriptorWorker& worker, const Pipe& pipe, int count)
{
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = pipe.Copy();
        if (fd < 0)
            break;
        if (worker.Hand(fd))
            ++taken;
        else
            ::close(fd);
    }
    return taken;
}

// Restores the process's descriptor limit.
class LimitGuard {
public:
    LimitGuard() { ::getrlimit(RLIMIT_NOFILE, &FSaved); }
    ~LimitGuard() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }

private:
    struct rlimit FSaved {};
};

} // namespace

TEST(DescriptorWorker, AHoldingWorkerWaitsForStartAndThenWorksOffAllInOrder)
{
    Pipe pipe;
    TDescriptorWorker worker(&WriteMark, 16, true);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(worker.Hand(pipe.Copy()));
    EXPECT_EQ(pipe.Available(), "");
    worker.Wait();
    EXPECT_EQ(pipe.Available(), std::string(10, 'x'));
    // The next ones wait for the next start; the end of the worker works
    // them off too.
    ASSERT_TRUE(worker.Hand(pipe.Copy()));
    EXPECT_EQ(pipe.Available(), "");
    {
        TDescriptorWorker second(&WriteMark, 16, true);
        ASSERT_TRUE(second.Hand(pipe.Copy()));
    }
    EXPECT_EQ(pipe.Available(), "x");
    worker.Start();
    worker.Wait();
    EXPECT_EQ(pipe.Available(), "x");
    pipe.CloseWriting();
    EXPECT_TRUE(pipe.AllClosed());
}

TEST(DescriptorWorker, AWorkerThatDoesNotHoldWorksAtOnceAndRefusesPastItsBound)
{
    Pipe pipe;
    {
        TDescriptorWorker worker(&WriteMark, 4, false);
        const int taken = HandCopies(worker, pipe, 50);
        EXPECT_GE(taken, 4);
        worker.Wait();
        EXPECT_EQ(pipe.Available(), std::string(size_t(taken), 'x'));
    }
    TDescriptorWorker holding(&WriteMark, 4, true);
    EXPECT_EQ(HandCopies(holding, pipe, 5), 4);
    holding.Wait();
    EXPECT_EQ(pipe.Available(), "xxxx");
}

TEST(DescriptorWorker, ALowDescriptorLimitLowersTheBound)
{
    Pipe pipe;
    const LimitGuard guard;
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = 64; // an eighth: 8
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    TDescriptorWorker worker(&WriteMark, 256, true);
    EXPECT_EQ(HandCopies(worker, pipe, 20), 8);
    worker.Wait();
    EXPECT_EQ(pipe.Available(), std::string(8, 'x'));
}

TEST(DescriptorWorker, AWaitEndsWhileAnotherThreadHandsMore)
{
    Pipe pipe;
    TDescriptorWorker worker(&WriteMark, 8, true);
    std::atomic<int> taken{0};
    std::thread other([&] {
        for (int i = 0; i < 2000; ++i)
            taken += HandCopies(worker, pipe, 1);
    });
    for (int i = 0; i < 200; ++i)
        worker.Wait();
    other.join();
    worker.Wait();
    EXPECT_EQ(pipe.Available().size(), size_t(taken.load()));
}
