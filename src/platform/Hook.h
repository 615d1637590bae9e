// THook<I>: the one form of a process-wide replaceable side effect (clock,
// sleeping, message pumping, process start, message boxes, ...), so that the
// user interface can plug in its windows and tests can substitute fakes.
//
// A hook holds a default implementation of the interface I, which is always
// there, and at most one installed implementation, which wins over the
// default. Get() gives the installed one, or the default when none is.
// Install(impl) installs impl and returns the one installed before it
// (nullptr when the default was in use); Install(nullptr) restores the
// default. TScopedHook installs for the lifetime of a scope and then puts
// back what was installed before, also when the scope is left by an
// exception; scopes nest.
//
// Each module that has a hook exposes the hook object by a function
// (support::SleeperHook()) and keeps a shorthand for its current
// implementation (support::Sleeper()).
//
// Threads: Get and Install are thread-safe (one atomic pointer). The hook
// never owns an installed implementation: the installer owns it and must
// keep it alive, and reinstall the previous one, before destroying it, while
// no other thread can still be using it. The default lives as long as the
// hook. What an implementation itself may be called from is said by its
// interface.
#pragma once

#include <atomic>
#include <type_traits>

namespace platform {

template <class I> class THook {
public:
    // defaultImpl must outlive the hook.
    explicit THook(I& defaultImpl) : FDefault(defaultImpl) {}
    THook(const THook&) = delete;
    THook& operator=(const THook&) = delete;

    I& Get() const
    {
        I* installed = FInstalled.load(std::memory_order_acquire);
        return installed ? *installed : FDefault;
    }
    // The installed implementation, nullptr when the default is in use.
    I* Installed() const { return FInstalled.load(std::memory_order_acquire); }
    I& Default() const { return FDefault; }
    // Installs impl (nullptr: the default) and returns the previous one.
    I* Install(I* impl) { return FInstalled.exchange(impl, std::memory_order_acq_rel); }

private:
    I& FDefault;
    std::atomic<I*> FInstalled{nullptr};
};

template <class I> class TScopedHook {
public:
    // impl: nullptr installs the default for the scope.
    TScopedHook(THook<I>& hook, std::type_identity_t<I>* impl) : FHook(hook), FPrevious(hook.Install(impl)) {}
    ~TScopedHook() { FHook.Install(FPrevious); }
    TScopedHook(const TScopedHook&) = delete;
    TScopedHook& operator=(const TScopedHook&) = delete;

private:
    THook<I>& FHook;
    I* FPrevious;
};

} // namespace platform
