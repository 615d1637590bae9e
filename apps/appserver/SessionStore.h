// SessionStore: the live sessions and the pending account choices (tokens).
//
// Session ids and tokens come from OpenSSL's RAND_bytes, so they cannot be
// guessed; a session ends at logout or after the configured idle time. Each
// session also has a small serial number, the only way it appears in the log.
// Thread-safe: every operation takes the store's lock.
#pragma once

#include "ServerConfig.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace appserver {

struct TSession {
    int64_t Id = 0;
    uint64_t Serial = 0;
    std::string UserName;
    std::string UserId;
    int64_t BudgetId = 0;
    std::chrono::steady_clock::time_point LastUsed;
};

class TSessionStore {
public:
    explicit TSessionStore(const ServerConfig& config) : FConfig(config) {}

    // A new session; throws TTaskError when the store is full.
    TSession Open(const std::string& userName, const std::string& userId, int64_t budgetId);
    // The live session with this id, touching its idle clock; nullopt for 0,
    // unknown or expired ids.
    std::optional<TSession> Touch(int64_t id);
    bool Close(int64_t id);
    // The id of the live session whose low 32 bits are `number` (the CORBA
    // side's session number; unique among live sessions), or 0.
    int64_t FindByNumber(uint32_t number);
    // How many sessions are live.
    size_t Count();
    // Closes every session of the user (single-session policy); returns how many.
    int CloseUser(const std::string& userName);
    bool HasUser(const std::string& userName);

    // A single-use token for choosing one of the user's accounts.
    std::string IssueToken(const std::string& userName);
    // Takes the token back: the user it was issued to, or nullopt.
    std::optional<std::string> RedeemToken(const std::string& token);

private:
    void Sweep(std::chrono::steady_clock::time_point now);
    int64_t FindByNumberLocked(uint32_t number) const;

    const ServerConfig& FConfig;
    std::mutex FMutex;
    std::map<int64_t, TSession> FSessions;
    struct TToken {
        std::string User;
        std::chrono::steady_clock::time_point Expires;
    };
    std::map<std::string, TToken> FTokens;
    uint64_t FSerial = 0;
};

} // namespace appserver
