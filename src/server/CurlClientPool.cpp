/*
 * Hands out pooled HTTP clients through move-only leases. Acquire, under the pool's mutex, reuses
 * the newest idle entry or appends a new one, and the lease's destructor calls Release to clear
 * the busy flag. Entries are held by unique_ptr, so a lease's pointer stays valid as the vector
 * grows.
 */
#include "server/CurlClientPool.h"

#include <curl/curl.h>

namespace server {

TCurlClientPool::TLease::~TLease()
{
    if (FEntry)
        FPool.Release(*FEntry);
}

TCurlHttpClient& TCurlClientPool::TLease::Client() const { return FEntry->Client; }

TCurlClientPool::TCurlClientPool()
{
    static std::once_flag once;
    // curl_global_init runs only once per process, however many pools are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlClientPool::~TCurlClientPool() = default;

TCurlClientPool::TLease TCurlClientPool::Acquire()
{
    std::lock_guard lock(FLock);
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) {
        if (!(*it)->Busy) {
            (*it)->Busy = true;
            return TLease(*this, it->get());
        }
    }
    FEntries.push_back(std::make_unique<TEntry>(FCerts));
    FEntries.back()->Busy = true;
    return TLease(*this, FEntries.back().get());
}

void TCurlClientPool::SetCertSettings(const TCertSettings& certs)
{
    std::lock_guard lock(FLock);
    FCerts = certs;
}

void TCurlClientPool::Release(TEntry& entry)
{
    std::lock_guard lock(FLock);
    entry.Busy = false;
}

} // namespace server
