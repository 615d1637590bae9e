/*
 * Keeps live sessions and pending account-choice tokens in two maps behind one mutex, and expires
 * both lazily. Sweep runs under the lock in Open, HasUser, IssueToken and Count, while Touch
 * expires only the session it looks up and RedeemToken checks only its own token. Open draws
 * random ids whose low 32 bits are nonzero and unique among live sessions, which is what lets
 * FindByNumber turn a 32-bit number back into an id. Tokens are single use: RedeemToken removes a
 * token whether or not it has expired.
 */
#include "SessionStore.h"

#include "TaskError.h"

#include <QString>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace appserver {

namespace {

void RandomBytes(unsigned char* out, int n)
{
    // RAND_bytes reports success with 1; any other result becomes an exception, so no id or token
    // is built from unfilled bytes.
    if (RAND_bytes(out, n) != 1)
        throw std::runtime_error("RAND_bytes failed");
}

// User names are stored lower-cased, so CloseUser, HasUser and the "nobody" check in Open match
// names regardless of case.
std::string LowerName(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

} // namespace

TSession TSessionStore::Open(const std::string& userName, const std::string& userId, int64_t budgetId)
{
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FMutex);
    // Expired sessions are removed first so they do not count towards MaxSessions.
    Sweep(now);
    if (FSessions.size() >= FConfig.MaxSessions) {
        // Anonymous sessions are cheap to open again: the least recently used
        // one makes room; sessions of named users are never pushed out.
        auto oldest = FSessions.end();
        for (auto it = FSessions.begin(); it != FSessions.end(); ++it)
            if (it->second.UserName == "nobody"
                && (oldest == FSessions.end() || it->second.LastUsed < oldest->second.LastUsed))
                oldest = it;
        if (oldest == FSessions.end())
            throw TTaskError(codes::TooManySessions, "Превышено допустимое число сессий сервера приложений.");
        FSessions.erase(oldest);
    }
    // The top bit is cleared so the id is positive. An id is drawn again if it is zero, its low 32
    // bits are zero, it is in use, or its low 32 bits match a live session. FindByNumber uses 0
    // for "not found" and needs the low half to be unique.
    int64_t id = 0;
    do {
        uint64_t raw = 0;
        RandomBytes(reinterpret_cast<unsigned char*>(&raw), sizeof raw);
        id = static_cast<int64_t>(raw & 0x7FFFFFFFFFFFFFFFull);
    } while (id == 0 || static_cast<uint32_t>(id) == 0 || FSessions.count(id)
             || FindByNumberLocked(static_cast<uint32_t>(id)) != 0);
    // Serial counts every session opened since start and gives the small number the log shows
    // instead of the id.
    TSession s{id, ++FSerial, LowerName(userName), userId, budgetId, now};
    FSessions.emplace(id, s);
    return s;
}

std::optional<TSession> TSessionStore::Touch(int64_t id)
{
    if (id == 0)
        return std::nullopt;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FMutex);
    auto it = FSessions.find(id);
    if (it == FSessions.end())
        return std::nullopt;
    // A session idle longer than SessionIdleSeconds is dropped here rather than waiting for a
    // Sweep: with 1800, one last used 1801 seconds ago gives nullopt.
    if (now - it->second.LastUsed > std::chrono::seconds(FConfig.SessionIdleSeconds)) {
        FSessions.erase(it);
        return std::nullopt;
    }
    // The caller gets a copy of the session with the new LastUsed.
    it->second.LastUsed = now;
    return it->second;
}

bool TSessionStore::Close(int64_t id)
{
    std::lock_guard lock(FMutex);
    return FSessions.erase(id) > 0;
}

int TSessionStore::CloseUser(const std::string& userName)
{
    std::string name = LowerName(userName);
    std::lock_guard lock(FMutex);
    int n = 0;
    // No Sweep runs first, so expired sessions of the user are erased and counted in n too.
    for (auto it = FSessions.begin(); it != FSessions.end();)
        if (it->second.UserName == name) {
            it = FSessions.erase(it);
            ++n;
        } else
            ++it;
    return n;
}

bool TSessionStore::HasUser(const std::string& userName)
{
    std::string name = LowerName(userName);
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FMutex);
    Sweep(now);
    for (const auto& [id, s] : FSessions)
        if (s.UserName == name)
            return true;
    return false;
}

std::string TSessionStore::IssueToken(const std::string& userName)
{
    // 24 random bytes become 48 upper-case hex characters.
    unsigned char raw[24];
    RandomBytes(raw, sizeof raw);
    static const char hex[] = "0123456789ABCDEF";
    std::string token;
    for (unsigned char b : raw) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FMutex);
    Sweep(now);
    // Tokens have their own cap, the same MaxSessions count, checked after expired tokens are
    // swept.
    if (FTokens.size() >= FConfig.MaxSessions)
        throw TTaskError(codes::TooManySessions, "Превышено допустимое число сессий сервера приложений.");
    // A token is valid for five minutes; issuing another token to the same user leaves the earlier
    // one valid.
    FTokens[token] = {LowerName(userName), now + std::chrono::minutes(5)};
    return token;
}

std::optional<std::string> TSessionStore::RedeemToken(const std::string& token)
{
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FMutex);
    auto it = FTokens.find(token);
    if (it == FTokens.end())
        return std::nullopt;
    // The entry is erased before the expiry check, so a token can be presented only once, and an
    // expired one is used up as well.
    TToken t = it->second;
    FTokens.erase(it);
    if (now > t.Expires)
        return std::nullopt;
    return t.User;
}

void TSessionStore::Sweep(std::chrono::steady_clock::time_point now)
{
    // Called under the lock; cheap enough to run on every login.
    auto idle = std::chrono::seconds(FConfig.SessionIdleSeconds);
    for (auto it = FSessions.begin(); it != FSessions.end();)
        it = (now - it->second.LastUsed > idle) ? FSessions.erase(it) : std::next(it);
    for (auto it = FTokens.begin(); it != FTokens.end();)
        it = (now > it->second.Expires) ? FTokens.erase(it) : std::next(it);
}

int64_t TSessionStore::FindByNumberLocked(uint32_t number) const
{
    if (number == 0)
        return 0;
    // A linear scan over all live sessions; the id rules in Open allow at most one match.
    for (const auto& [id, session] : FSessions) {
        if (static_cast<uint32_t>(id) == number)
            return id;
    }
    return 0;
}

int64_t TSessionStore::FindByNumber(uint32_t number)
{
    std::lock_guard lock(FMutex);
    return FindByNumberLocked(number);
}

size_t TSessionStore::Count()
{
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(FMutex);
    Sweep(now);
    return FSessions.size();
}

} // namespace appserver
