// RequestGate: bounds how many bytes of large requests (file lists to
// compare, above all) are read and worked on at the same time. A request of
// at least minBytes takes its size from the budget for as long as its pass
// lives, so memory stays bounded when many clients compare at once; a
// request larger than the whole budget goes alone. Requests wait for their
// turn in arrival order and are never refused; smaller requests (logins,
// file parts) pass at once.
//
// Thread-safe: request threads of the HTTP and CORBA sides enter it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace appserver {

class TRequestGate {
public:
    TRequestGate(size_t budgetBytes, size_t minBytes);

    // Held while a large request is read and answered; releases on
    // destruction. An empty pass (a small request) holds nothing.
    class TPass {
    public:
        TPass() = default;
        TPass(TPass&& other) noexcept;
        TPass& operator=(TPass&& other) noexcept;
        ~TPass();
        bool Holds() const { return FGate != nullptr; }

    private:
        friend class TRequestGate;
        TPass(TRequestGate* gate, size_t bytes) : FGate(gate), FBytes(bytes) {}
        void Release();
        TRequestGate* FGate = nullptr;
        size_t FBytes = 0;
    };

    // Waits until a request of `bytes` may go on (at once when it is small).
    TPass Enter(size_t bytes);

    // Requests going on and waiting now (for the log and tests).
    size_t Active() const;
    size_t Waiting() const;

private:
    void Leave(size_t bytes);

    const size_t FBudget;
    const size_t FMinBytes;
    mutable std::mutex FMutex;
    std::condition_variable FTurn;
    size_t FInUse = 0; // bytes of the requests going on
    size_t FActive = 0;
    uint64_t FNextTicket = 0; // handed to the next arrival
    uint64_t FServing = 0; // the ticket whose turn it is
};

} // namespace appserver
