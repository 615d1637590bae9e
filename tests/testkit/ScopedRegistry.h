// A registry of its own for one test: a temporary folder (the TempDir this
// object is) named by UPDATER_REGISTRY_DIR for the lifetime of the object;
// afterwards the variable is as it was and the folder is gone. Main thread
// only, tests only.
#pragma once

#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

namespace testkit {

class TScopedRegistry : public TempDir {
public:
    TScopedRegistry() : FEnv("UPDATER_REGISTRY_DIR", Path().toUtf8()) {}
    TScopedRegistry(const TScopedRegistry&) = delete;
    TScopedRegistry& operator=(const TScopedRegistry&) = delete;

private:
    TScopedEnv FEnv;
};

} // namespace testkit
