/*
 * Hand adds descriptors to FWaiting under FMutex; Run, on the worker thread, takes them one at a
 * time from the front and works each off with the lock released, while FBusy marks that one is in
 * hand. Start sets FGoing to release held descriptors, and Wait sleeps on FIdle until the queue is
 * empty and FBusy is false. FWake wakes the thread and FIdle wakes waiters; every flag and the
 * queue are read and written only under FMutex.
 */
#include "platform/DescriptorWorker_linux.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

size_t WithinDescriptorLimit(size_t wanted)
{
    struct rlimit limit {};
    // A failed getrlimit or an unlimited limit leaves the wanted bound unchanged.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    // With a soft limit of 1024 and 1000 wanted, the bound is 128; a soft limit below 8 gives 0,
    // and then Hand refuses every descriptor.
    return std::min<size_t>(wanted, size_t(limit.rlim_cur / 8));
}

} // namespace

TDescriptorWorker::TDescriptorWorker(TWork work, size_t maxWaiting, bool holding)
    : FWork(work), FMaxWaiting(WithinDescriptorLimit(maxWaiting)), FHolding(holding)
{}

TDescriptorWorker::~TDescriptorWorker()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // Set under the lock so Run's wait predicate sees it; Hand refuses from here on.
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    // The thread has been joined, so what it left is worked off on the destructor's thread.
    for (const int fd : FWaiting)
        WorkOff(fd);
}

void TDescriptorWorker::WorkOff(int fd) const
{
    // The work and close may change errno; restoring it leaves the errno of the thread that called
    // unchanged.
    const int saved = errno;
    FWork(fd);
    ::close(fd);
    errno = saved;
}

bool TDescriptorWorker::EnsureThread()
{
    if (FThread.joinable())
        return true;
    try {
        // Created while the caller holds FMutex, so Run blocks on the lock until the caller
        // releases it.
        FThread = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool TDescriptorWorker::Hand(int fd)
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (FStopping || FWaiting.size() >= FMaxWaiting)
        return false;
    // A holding worker forwards a new descriptor only while a started batch is still running
    // (FGoing); otherwise it keeps it for the next Start.
    const bool going = !FHolding || FGoing;
    if (going && !EnsureThread())
        return false;
    try {
        FWaiting.push_back(fd);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Released before notifying, so the woken thread does not block on the mutex at once.
    lock.unlock();
    if (going)
        FWake.notify_one();
    return true;
}

void TDescriptorWorker::Start()
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (FWaiting.empty())
        return;
    if (!EnsureThread()) {
        std::deque<int> fds;
        fds.swap(FWaiting);
        // FBusy stays true while the caller's thread works the swapped-out queue, so Wait keeps
        // waiting until that is done.
        FBusy = true;
        lock.unlock();
        for (const int fd : fds)
            WorkOff(fd);
        lock.lock();
        FBusy = false;
        FIdle.notify_all();
        return;
    }
    FGoing = true;
    lock.unlock();
    FWake.notify_one();
}

void TDescriptorWorker::Wait()
{
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        if (FWaiting.empty() && !FBusy)
            return;
        // Handed meanwhile to a holding worker whose queue had run empty:
        // those are let go too.
        if (FHolding && !FGoing && !FWaiting.empty()) {
            lock.unlock();
            Start();
            lock.lock();
            continue;
        }
        FIdle.wait(lock);
    }
}

void TDescriptorWorker::Run()
{
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || ((!FHolding || FGoing) && !FWaiting.empty()); });
        // When stopping, the predicate holds even for held descriptors, so the thread drains the
        // whole queue first and returns only once it is empty.
        if (FWaiting.empty())
            return; // stopping, with nothing left
        const int fd = FWaiting.front();
        FWaiting.pop_front();
        FBusy = true;
        lock.unlock();
        WorkOff(fd);
        lock.lock();
        FBusy = false;
        if (FWaiting.empty()) {
            // Reset when the queue runs empty, so a holding worker keeps later descriptors until
            // the next Start.
            FGoing = false;
            FIdle.notify_all();
        }
    }
}

} // namespace platform
