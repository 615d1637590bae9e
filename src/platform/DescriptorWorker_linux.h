// Linux only: a thread of the process that takes open descriptors handed to
// it and, for each in the order handed, does its owner's work on it and
// closes it. The layer's own helper for work that may come after the call
// that caused it (giving a deleted file's space back, starting the write of
// a file's content to the disk); nothing outside the Linux side of the
// platform (and its tests) includes this header.
//
// At most maxWaiting descriptors wait at a time in one worker (and never
// more than an eighth of the descriptors the process may open, so that the
// program's own files always find room): Hand refuses more, and the caller
// keeps the descriptor (it closes it, and does the work itself where the
// work must be done). A worker made holding keeps what it is handed until
// Start; after its queue ran empty the next descriptors wait for the next
// Start (those handed while it still works off a batch go with it).
//
// The thread is started by the first descriptor that is to be worked on;
// when it cannot be started, Start works the queue on the caller's thread.
// The work function runs there, must be safe on either and must not throw.
// The destructor works off everything still waiting, held or not, and joins
// the thread.
//
// Thread: any. Raises nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

class TDescriptorWorker {
public:
    using TWork = void (*)(int fd);

    TDescriptorWorker(TWork work, size_t maxWaiting, bool holding);
    ~TDescriptorWorker();
    TDescriptorWorker(const TDescriptorWorker&) = delete;
    TDescriptorWorker& operator=(const TDescriptorWorker&) = delete;

    // Takes the descriptor (true), or leaves it to the caller (false).
    bool Hand(int fd);
    // Lets what is held go to the thread.
    void Start();
    // Start, then returns once nothing waits and nothing is being worked on.
    void Wait();

private:
    void Run();
    // Under the lock: starts the thread when needed; false when it cannot.
    bool EnsureThread();
    void WorkOff(int fd) const;

    const TWork FWork;
    const size_t FMaxWaiting;
    const bool FHolding;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<int> FWaiting;
    bool FGoing = false; // the held descriptors may go
    bool FBusy = false; // the thread works on one
    bool FStopping = false;
    std::thread FThread;
};

} // namespace platform
