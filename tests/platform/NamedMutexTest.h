// The fixture of the named mutex tests: each test gets its own named-object
// folder (XDG_RUNTIME_DIR on Linux), restored afterwards.
#pragma once

#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

namespace platformtest {

class NamedMutexTest : public ::testing::Test {
protected:
    testkit::TempDir FRuntime;
    testkit::TScopedEnv FEnv{"XDG_RUNTIME_DIR", FRuntime.Path().toUtf8()};
};

} // namespace platformtest
