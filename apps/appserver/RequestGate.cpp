#include "RequestGate.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace appserver {

TRequestGate::TRequestGate(size_t slots, size_t budgetBytes, size_t minBytes)
    : FSlots(std::max<size_t>(slots, 1)), FBudget(std::max<size_t>(budgetBytes, 1)), FMinBytes(minBytes),
      FFreeSlots(FSlots)
{}

TRequestGate::TPass TRequestGate::Enter(size_t bytes)
{
    // A small request takes no budget; one above the whole budget takes all
    // of it and so goes alone.
    bytes = bytes < FMinBytes ? 0 : std::min(bytes, FBudget);
    std::unique_lock lock(FMutex);
    if (FQueue.empty() && Fits(bytes)) {
        --FFreeSlots;
        FInUse += bytes;
        return TPass(this, bytes);
    }
    auto me = std::make_shared<TWaiter>();
    me->Bytes = bytes;
    FQueue.push_back(me);
    // Leave hands the turn over: slot and bytes are already counted.
    me->Turn.wait(lock, [&] { return me->Granted; });
    return TPass(this, bytes);
}

void TRequestGate::Leave(size_t bytes)
{
    std::shared_ptr<TWaiter> first; // nearly always the only one
    std::vector<std::shared_ptr<TWaiter>> more;
    {
        std::lock_guard lock(FMutex);
        ++FFreeSlots;
        FInUse -= bytes;
        // Strictly in arrival order: the first waiter that does not fit stops
        // those behind it.
        while (!FQueue.empty() && Fits(FQueue.front()->Bytes)) {
            std::shared_ptr<TWaiter> next = std::move(FQueue.front());
            FQueue.pop_front();
            --FFreeSlots;
            FInUse += next->Bytes;
            next->Granted = true;
            if (!first)
                first = std::move(next);
            else
                more.push_back(std::move(next));
        }
    }
    if (first)
        first->Turn.notify_one();
    for (const auto& w : more)
        w->Turn.notify_one();
}

size_t TRequestGate::Active() const
{
    std::lock_guard lock(FMutex);
    return FSlots - FFreeSlots;
}

size_t TRequestGate::Waiting() const
{
    std::lock_guard lock(FMutex);
    return FQueue.size();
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
