// TOrbHost: the one omniORB ORB of the server interface library, shared by
// every ORB and service object of the process.
//
// The ORB starts on the first call that needs it, with the TLS settings
// given so far; when the settings change afterwards, the next call starts a
// new ORB with them (service objects notice by the generation number and
// resolve their locations again). Locations are the client's corbaloc lists
// (several "corbaloc:iiop:1.2@host:port/Name" joined by ";"): they become
// one corbaloc with several addresses, tried in order, and with TLS on
// every "iiop" address becomes "ssliop".
//
// Thread-safe; ORB calls themselves run without the lock.
#pragma once

#include "platform/ComAbi.h"

#include <omniORB4/CORBA.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace servintf {

struct TSslSettings {
    bool Use = false;
    std::string CertificateFile;
    std::string PrivateKeyFile;
    std::string KeyPassword;
    std::string CAFile;

    bool operator==(const TSslSettings&) const = default;
};

class TOrbHost {
public:
    static TOrbHost& Instance();

    void SetSsl(const TSslSettings& settings);
    TSslSettings Ssl();
    // The longest a remote call may take (0: no limit), for the running ORB
    // and every ORB started later.
    void SetCallTimeout(uint32_t ms);

    // The running ORB (started or restarted as needed) and its generation.
    // Throws CORBA exceptions from ORB_init.
    CORBA::ORB_ptr Orb(uint64_t& generation);
    // Destroys the ORB (library unload).
    void Shutdown();

    // The omniORB form of a client location list (see the header comment).
    static std::string OrbLocation(const std::string& locations, bool ssl);

private:
    TOrbHost() = default;
    void StartLocked();
    void StopLocked();

    std::mutex FLock;
    CORBA::ORB_var FOrb;
    uint64_t FGeneration = 0;
    TSslSettings FSettings;
    TSslSettings FStartedWith;
    uint32_t FCallTimeoutMs = 0;
};

// The status of a CORBA exception for the client: hr::Abort when the server
// cannot be reached, hr::InvalidArg for a malformed location, hr::Fail else.
platform::THResult StatusOf(const CORBA::Exception& error);

} // namespace servintf
