// Windows: a mutex is a kernel mutex named in the session's namespace of
// kernel objects ("Local\...", NamedObjects_win.h), created with initial
// ownership and no inheritable handle, so a started program never gets
// it. The system frees it when its holder's handle is closed or the holding
// process ends in any way; a mutex whose holder was killed is "abandoned",
// and the next Create takes it.
//
// Three traps of the system's mutexes, and how the contract is kept:
//  - ERROR_ALREADY_EXISTS from CreateMutexW says only that the name exists
//    (another process may be creating or testing it), not that it is held.
//    Create then tries to take the existing mutex without waiting
//    (WaitForSingleObject(h, 0)); WAIT_ABANDONED, a killed holder, counts as
//    taken. A mutex that another user created (a planted name) is refused:
//    Failed with ERROR_ACCESS_DENIED.
//  - A mutex belongs to a thread and is recursive: a wait from the holding
//    thread succeeds again. So the process keeps the set of the names it
//    holds, and a second Create in this process is AlreadyExists at once.
//  - ReleaseMutex works only on the thread that took the mutex, so the
//    object must be destroyed there (asserted). Closing the last handle
//    frees the name anyway, for every other process.
//
// IsHeld opens the mutex for querying only (never waits on it) and asks the
// system for its state (NtQueryMutant: an owned mutex has a count below 1).
// Where that query is missing, a mutex that exists counts as held: every
// holder closes its handle when it releases.
//
// Failed leaves the thread's last error as the failing call set it
// (ERROR_ACCESS_DENIED, or the code of the folder's EOSError when the name
// could not be made).
#include "platform/NamedMutex.h"

#include "platform/NamedObjects_win.h"
#include "platform/PlatformErrors.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <string>

namespace platform {

namespace {

constexpr DWORD kMutantQueryState = 0x0001; // MUTANT_QUERY_STATE

std::mutex gHeldMutex;
std::set<std::wstring> gHeld; // names this process holds

// Name for the system; empty (last error set) when it cannot be made.
std::wstring SystemName(const QString& name)
{
    try {
        return win::KernelObjectName(QStringLiteral("mutex"), name);
    } catch (const errors::EOSError& error) {
        SetLastError(error.ErrorCode() != 0 ? DWORD(error.ErrorCode()) : ERROR_ACCESS_DENIED);
    } catch (...) {
        SetLastError(ERROR_ACCESS_DENIED);
    }
    return {};
}

// NtQueryMutant's MutantBasicInformation.
struct TMutantBasicInformation {
    LONG CurrentCount;
    BOOLEAN OwnedByCaller;
    BOOLEAN AbandonedState;
};
using TNtQueryMutant = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

TNtQueryMutant QueryMutant()
{
    static const TNtQueryMutant query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<TNtQueryMutant>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryMutant")))
                     : nullptr;
    }();
    return query;
}

} // namespace

struct TNamedMutex::TImpl {
    TImpl(HANDLE handle, std::wstring systemName)
        : Handle(handle), SystemName(std::move(systemName)), Thread(GetCurrentThreadId())
    {}
    ~TImpl()
    {
        const DWORD error = GetLastError();
        Q_ASSERT_X(GetCurrentThreadId() == Thread, "TNamedMutex", "destroyed on another thread than its creator");
        if (GetCurrentThreadId() == Thread)
            ReleaseMutex(Handle);
        CloseHandle(Handle);
        {
            std::lock_guard lock(gHeldMutex);
            gHeld.erase(SystemName);
        }
        SetLastError(error);
    }
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;
    HANDLE Handle;
    std::wstring SystemName;
    DWORD Thread;
};

TNamedMutex::TNamedMutex(QString name, std::unique_ptr<TImpl> impl) : FName(std::move(name)), FImpl(std::move(impl)) {}

std::unique_ptr<TNamedMutex> TNamedMutex::Create(const QString& name, TCreateResult* result)
{
    TCreateResult dummy;
    TCreateResult& out = result ? *result : dummy;
    const std::wstring systemName = SystemName(name);
    if (systemName.empty()) {
        out = TCreateResult::Failed;
        return nullptr;
    }
    std::lock_guard lock(gHeldMutex);
    if (gHeld.count(systemName) != 0) {
        out = TCreateResult::AlreadyExists;
        SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    HANDLE handle = CreateMutexW(nullptr, TRUE, systemName.c_str());
    if (!handle) {
        out = TCreateResult::Failed;
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The name exists; the mutex may still be free.
        if (!win::OwnedByThisUser(handle)) {
            CloseHandle(handle);
            SetLastError(ERROR_ACCESS_DENIED);
            out = TCreateResult::Failed;
            return nullptr;
        }
        const DWORD wait = WaitForSingleObject(handle, 0);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            const DWORD error = wait == WAIT_TIMEOUT ? DWORD(ERROR_ALREADY_EXISTS) : GetLastError();
            CloseHandle(handle);
            SetLastError(error);
            out = wait == WAIT_TIMEOUT ? TCreateResult::AlreadyExists : TCreateResult::Failed;
            return nullptr;
        }
    }
    gHeld.insert(systemName);
    out = TCreateResult::Created;
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(name, std::make_unique<TImpl>(handle, systemName)));
}

bool TNamedMutex::IsHeld(const QString& name)
{
    const std::wstring systemName = SystemName(name);
    if (systemName.empty())
        return false;
    {
        std::lock_guard lock(gHeldMutex);
        if (gHeld.count(systemName) != 0)
            return true;
    }
    if (const TNtQueryMutant query = QueryMutant()) {
        if (HANDLE handle = OpenMutexW(kMutantQueryState, FALSE, systemName.c_str())) {
            TMutantBasicInformation info{};
            ULONG length = 0;
            const LONG status = query(handle, 0, &info, sizeof info, &length);
            CloseHandle(handle);
            if (status >= 0)
                return info.CurrentCount < 1;
        } else if (GetLastError() != ERROR_ACCESS_DENIED) {
            return false; // never created, or every holder has let it go
        }
    }
    // No state to ask for: a mutex exists only while someone holds it.
    HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, systemName.c_str());
    if (!handle)
        return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(handle);
    return true;
}

TNamedMutex::~TNamedMutex() = default;

} // namespace platform
