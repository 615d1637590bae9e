// A test CA trusted by the system's HTTP library (server/SystemHttpLib.h)
// for the object's lifetime, and no longer once it goes: on Linux through
// Qt's default TLS configuration (the one before is put back), on Windows
// among the local machine's trusted roots (an administrator's right; the
// current user's root store would ask the user on the screen), removed again
// unless it was there before. A failure to trust fails the running test.
// Made and destroyed on the test's thread.
#pragma once

#include <QString>

#include <memory>

namespace testkit {

class TScopedTrustedCa {
public:
    explicit TScopedTrustedCa(const QString& caFile);
    ~TScopedTrustedCa();
    TScopedTrustedCa(const TScopedTrustedCa&) = delete;
    TScopedTrustedCa& operator=(const TScopedTrustedCa&) = delete;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace testkit
