// TOrbHost: the one omniORB ORB of the server interface library, shared by
// every ORB and service object of the process.
//
// TLS belongs to a connection, not to the process: the client sets up a
// connection by configuring an ORB object (Init, then its SSL settings) and
// creating its service objects; each service object takes the settings of
// the ORB object configured last (Configuring) and keeps them. A service
// with TLS speaks "ssliop", one without "iiop", on the same ORB, so setting
// up a connection without TLS leaves the TLS of another alone. omniORB has
// one TLS context (certificate, key, CA) per process: the ORB starts with
// the context of the last TLS connection, and a TLS connection whose
// context differs starts a new ORB with its own (service objects notice by
// the generation number and resolve their locations again). Locations are
// the client's corbaloc lists (several "corbaloc:iiop:1.2@host:port/Name"
// joined by ";"): they become one corbaloc with several addresses, tried in
// order, and with TLS every "iiop" address becomes "ssliop".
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

    // The TLS settings of the connection being set up: those of the ORB
    // object configured last.
    void SetConfiguring(const TSslSettings& settings);
    TSslSettings Configuring();
    // The longest a remote call may take (0: no limit), for the running ORB
    // and every ORB started later.
    void SetCallTimeout(uint32_t ms);

    // The running ORB for a connection with these TLS settings (started, or
    // restarted for a TLS context it does not have) and its generation.
    // Throws CORBA exceptions from ORB_init.
    CORBA::ORB_ptr Orb(const TSslSettings& ssl, uint64_t& generation);
    // Destroys the ORB (library unload).
    void Shutdown();

    // The omniORB form of a client location list (see the header comment).
    static std::string OrbLocation(const std::string& locations, bool ssl);

private:
    TOrbHost() = default;
    void StartLocked(const TSslSettings& context);
    void StopLocked();

    std::mutex FLock;
    CORBA::ORB_var FOrb;
    uint64_t FGeneration = 0;
    TSslSettings FConfiguring;
    TSslSettings FContext; // of the last TLS connection (Use: there is one)
    TSslSettings FStartedWith; // the context of the running ORB
    uint32_t FCallTimeoutMs = 0;
};

// The status of a CORBA exception for the client: hr::Abort when the server
// cannot be reached, hr::InvalidArg for a malformed location, hr::Fail else.
platform::THResult StatusOf(const CORBA::Exception& error);

} // namespace servintf
