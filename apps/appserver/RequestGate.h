// RequestGate: the turns in which requests are worked on. A request is
// decoded, parsed and answered only while it holds a pass; at most `slots`
// passes are out at once, and a request of at least minBytes (a file list to
// compare, above all) also takes its size from a byte budget, so that the
// memory of large requests worked on at once stays bounded (one larger than
// the whole budget goes alone). Requests wait in arrival order and are never
// refused. With few slots a crowd is served first come, first served instead
// of all requests sharing the processors at once, which would keep every
// comparison of the crowd waiting until the last one is done.
//
// Socket input and output happen outside the pass; a pass is given back
// before anything waits for other work (a job's result).
// Thread-safe: request threads of the HTTP and CORBA sides enter it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace appserver {

class TRequestGate {
public:
    TRequestGate(size_t slots, size_t budgetBytes, size_t minBytes);

    // A turn; given back on Release or destruction. A default pass holds
    // nothing.
    class TPass {
    public:
        TPass() = default;
        TPass(TPass&& other) noexcept;
        TPass& operator=(TPass&& other) noexcept;
        ~TPass();
        bool Holds() const { return FGate != nullptr; }
        void Release();

    private:
        friend class TRequestGate;
        TPass(TRequestGate* gate, size_t bytes) : FGate(gate), FBytes(bytes) {}
        TRequestGate* FGate = nullptr;
        size_t FBytes = 0;
    };

    // Waits for the turn of a request of `bytes`.
    TPass Enter(size_t bytes);

    // Passes out and requests waiting now (for the log and tests).
    size_t Active() const;
    size_t Waiting() const;

private:
    // Shared with Leave, which wakes a waiter after letting go of the mutex
    // (the woken thread then finds it free).
    struct TWaiter {
        size_t Bytes = 0;
        bool Granted = false;
        std::condition_variable Turn;
    };
    bool Fits(size_t bytes) const { return FFreeSlots > 0 && FInUse + bytes <= FBudget; }
    void Leave(size_t bytes);

    const size_t FSlots;
    const size_t FBudget;
    const size_t FMinBytes;
    mutable std::mutex FMutex;
    size_t FFreeSlots;
    size_t FInUse = 0; // budget bytes of the passes out
    std::deque<std::shared_ptr<TWaiter>> FQueue; // in arrival order; each wakes alone
};

} // namespace appserver
