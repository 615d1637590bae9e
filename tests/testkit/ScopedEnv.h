// Sets (or removes) one environment variable for the lifetime of the object
// and then puts back what was there before: the old value, or no variable.
// Main thread only, tests only.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace testkit {

class TScopedEnv {
public:
    // nullopt removes the variable for the scope.
    TScopedEnv(const char* name, std::optional<QByteArray> value) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        Set(std::move(value));
    }
    ~TScopedEnv() { Set(FOld); }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

    // Changes the value within the scope (nullopt removes it).
    void Set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(FName, *value);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    std::optional<QByteArray> FOld;
};

} // namespace testkit
