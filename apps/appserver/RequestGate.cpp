#include "RequestGate.h"

#include <algorithm>
#include <utility>

namespace appserver {

TRequestGate::TRequestGate(size_t budgetBytes, size_t minBytes)
    : FBudget(std::max<size_t>(budgetBytes, 1)), FMinBytes(minBytes)
{}

TRequestGate::TPass TRequestGate::Enter(size_t bytes)
{
    if (bytes < FMinBytes)
        return {};
    // A request above the whole budget waits until it can go alone.
    bytes = std::min(bytes, FBudget);
    std::unique_lock lock(FMutex);
    const uint64_t ticket = FNextTicket++;
    FTurn.wait(lock, [&] { return ticket == FServing && FInUse + bytes <= FBudget; });
    ++FServing;
    FInUse += bytes;
    ++FActive;
    lock.unlock();
    // The next in line may fit beside this one.
    FTurn.notify_all();
    return TPass(this, bytes);
}

void TRequestGate::Leave(size_t bytes)
{
    {
        std::lock_guard lock(FMutex);
        FInUse -= bytes;
        --FActive;
    }
    FTurn.notify_all();
}

size_t TRequestGate::Active() const
{
    std::lock_guard lock(FMutex);
    return FActive;
}

size_t TRequestGate::Waiting() const
{
    std::lock_guard lock(FMutex);
    return static_cast<size_t>(FNextTicket - FServing);
}

TRequestGate::TPass::TPass(TPass&& other) noexcept
    : FGate(std::exchange(other.FGate, nullptr)), FBytes(std::exchange(other.FBytes, 0))
{}

TRequestGate::TPass& TRequestGate::TPass::operator=(TPass&& other) noexcept
{
    if (this != &other) {
        Release();
        FGate = std::exchange(other.FGate, nullptr);
        FBytes = std::exchange(other.FBytes, 0);
    }
    return *this;
}

TRequestGate::TPass::~TPass() { Release(); }

void TRequestGate::TPass::Release()
{
    if (FGate)
        std::exchange(FGate, nullptr)->Leave(FBytes);
}

} // namespace appserver
