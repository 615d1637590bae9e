// TCurlClientPool: the reusable clients (TCurlHttpClient) of one pooled HTTP
// library.
//
// Acquire takes the last free client of the pool under the pool's lock, or
// adds a new one made with the current certificate settings, and marks it
// busy before the lock is released, so concurrent requests never share a
// client; the lease frees it again when it ends, also after a failed
// request (the client then reconnects on its next use). The pool grows to
// the largest number of requests that ran at once and lives as long as the
// library; clients made before a SetCertSettings keep their settings.
// Thread-safe. A lease must end before its pool.
#pragma once

#include "server/CurlHttpClient.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace server {

class TCurlClientPool {
    struct TEntry;

public:
    // One client, busy for the lease's lifetime.
    class TLease {
    public:
        TLease(TLease&& other) noexcept : FPool(other.FPool), FEntry(std::exchange(other.FEntry, nullptr)) {}
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        TLease& operator=(TLease&&) = delete;
        ~TLease();
        TCurlHttpClient& Client() const;

    private:
        friend class TCurlClientPool;
        TLease(TCurlClientPool& pool, TEntry* entry) : FPool(pool), FEntry(entry) {}
        TCurlClientPool& FPool;
        TEntry* FEntry;
    };

    TCurlClientPool();
    ~TCurlClientPool();
    TCurlClientPool(const TCurlClientPool&) = delete;
    TCurlClientPool& operator=(const TCurlClientPool&) = delete;

    // Raises errors::Exception when a new client cannot be made.
    TLease Acquire();
    // Settings for the clients made from now on.
    void SetCertSettings(const TCertSettings& certs);

private:
    struct TEntry {
        explicit TEntry(const TCertSettings& certs) : Client(certs) {}
        TCurlHttpClient Client;
        bool Busy = false;
    };

    void Release(TEntry& entry);

    std::mutex FLock;
    std::vector<std::unique_ptr<TEntry>> FEntries;
    TCertSettings FCerts;
};

} // namespace server
