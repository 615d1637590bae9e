#include "OrbHost.h"

#include "OrbSslContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace servintf {

namespace hr = platform::hr;

namespace {

// The ORB's messages go to standard error, except the SSL transport's note
// that it has no context, which an ORB without TLS always writes.
void LogOrbMessage(const char* message)
{
    if (std::strstr(message, "SSL CA certificate location is not set"))
        return;
    std::fputs(message, stderr);
}

} // namespace

TOrbHost& TOrbHost::Instance()
{
    static TOrbHost* host = new TOrbHost; // lives until the library goes
    return *host;
}

void TOrbHost::SetConfiguring(const TSslSettings& settings)
{
    std::lock_guard lock(FLock);
    FConfiguring = settings;
}

TSslSettings TOrbHost::Configuring()
{
    std::lock_guard lock(FLock);
    return FConfiguring;
}

namespace {

// The first call on a new connection is bounded by the connect time-out
// instead of the call time-out: never longer than the call's own bound.
constexpr uint32_t kConnectTimeoutMs = 10000;

void ApplyCallTimeout(uint32_t ms)
{
    omniORB::setClientCallTimeout(ms);
    omniORB::setClientConnectTimeout(ms > 0 ? std::min(ms, kConnectTimeoutMs) : kConnectTimeoutMs);
}

} // namespace

void TOrbHost::SetCallTimeout(uint32_t ms)
{
    std::lock_guard lock(FLock);
    FCallTimeoutMs = ms;
    if (!CORBA::is_nil(FOrb))
        ApplyCallTimeout(ms);
}

CORBA::ORB_ptr TOrbHost::Orb(const TSslSettings& ssl, uint64_t& generation)
{
    std::lock_guard lock(FLock);
    if (ssl.Use) {
        FContext = ssl;
        if (!CORBA::is_nil(FOrb) && !(FStartedWith == ssl))
            StopLocked();
    }
    // A connection without TLS takes the ORB as it runs: its plain
    // addresses work whatever TLS context the ORB has.
    if (CORBA::is_nil(FOrb))
        StartLocked(FContext);
    generation = FGeneration;
    return FOrb.in();
}

void TOrbHost::StartLocked(const TSslSettings& context)
{
    if (context.Use)
        InstallOrbSslContext(context.CAFile, context.CertificateFile, context.PrivateKeyFile, context.KeyPassword);
    // Replies of file parts and comparisons are large; a batch reply may
    // reach the server's cap of 64 MiB.
    omniORB::setLogFunction(LogOrbMessage);
    const char* options[][2] = {
        {"giopMaxMsgSize", "134217728"}, {"clientConnectTimeOutPeriod", "10000"}, {nullptr, nullptr}};
    int argc = 0;
    char* argv[] = {nullptr};
    FOrb = CORBA::ORB_init(argc, argv, "omniORB4", options);
    // ORB_init sets the time-outs from its own configuration.
    ApplyCallTimeout(FCallTimeoutMs);
    FStartedWith = context;
    ++FGeneration;
}

void TOrbHost::StopLocked()
{
    if (CORBA::is_nil(FOrb))
        return;
    try {
        FOrb->destroy();
    } catch (const CORBA::Exception&) {}
    FOrb = CORBA::ORB::_nil();
}

void TOrbHost::Shutdown()
{
    std::lock_guard lock(FLock);
    StopLocked();
}

std::string TOrbHost::OrbLocation(const std::string& locations, bool ssl)
{
    // "corbaloc:<addr>/<key>" pieces joined by ';' -> "corbaloc:<addr>,<addr>/<key>".
    std::vector<std::string> addresses;
    std::string key;
    size_t start = 0;
    while (start <= locations.size()) {
        size_t end = locations.find(';', start);
        if (end == std::string::npos)
            end = locations.size();
        std::string piece = locations.substr(start, end - start);
        start = end + 1;
        const std::string prefix = "corbaloc:";
        if (piece.compare(0, prefix.size(), prefix) != 0)
            return locations; // not a corbaloc list: omniORB judges it
        piece.erase(0, prefix.size());
        const size_t slash = piece.find('/');
        if (slash == std::string::npos)
            return locations;
        const std::string pieceKey = piece.substr(slash + 1);
        if (!key.empty() && pieceKey != key)
            return locations;
        key = pieceKey;
        std::string address = piece.substr(0, slash);
        if (ssl && address.compare(0, 5, "iiop:") == 0)
            address = "ssliop:" + address.substr(5);
        addresses.push_back(address);
    }
    std::string result = "corbaloc:";
    for (size_t i = 0; i < addresses.size(); ++i)
        result += (i ? "," : "") + addresses[i];
    return result + "/" + key;
}

platform::THResult StatusOf(const CORBA::Exception& error)
{
    if (CORBA::TRANSIENT::_downcast(&error) || CORBA::COMM_FAILURE::_downcast(&error)
        || CORBA::TIMEOUT::_downcast(&error) || CORBA::NO_RESPONSE::_downcast(&error))
        return hr::Abort;
    if (CORBA::BAD_PARAM::_downcast(&error) || CORBA::INV_OBJREF::_downcast(&error))
        return hr::InvalidArg;
    return hr::Fail;
}

} // namespace servintf
