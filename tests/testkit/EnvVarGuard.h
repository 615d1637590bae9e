// Sets (or unsets) an environment variable for the lifetime of the object and
// restores the earlier value (or absence) afterwards. Main thread, tests only.
#pragma once

#include <QByteArray>

#include <cstdlib>
#include <optional>

namespace testkit {

class EnvVarGuard {
public:
    // value nullopt: the variable is unset.
    EnvVarGuard(const char* name, std::optional<QByteArray> value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = QByteArray(old);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvVarGuard()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    EnvVarGuard(const EnvVarGuard&) = delete;
    EnvVarGuard& operator=(const EnvVarGuard&) = delete;

private:
    const char* FName;
    std::optional<QByteArray> FOld;
};

} // namespace testkit
