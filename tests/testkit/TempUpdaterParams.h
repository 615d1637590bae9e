// Fresh process-wide updater parameters (UpdaterParams) in a registry of
// their own for the lifetime of the object; the registry and the process
// settings come back afterwards. Main thread only; tests only.
#pragma once

#include "settings/UpdaterParams.h"
#include "support/ProcessSettings.h"
#include "testkit/ScopedRegistry.h"

namespace testkit {

class TempUpdaterParams {
public:
    TempUpdaterParams()
    {
        support::SetRegRoot(QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\1.0\\"));
        settings::TUpdaterParams::Init();
    }
    ~TempUpdaterParams()
    {
        settings::TUpdaterParams::Done();
        support::ResetProcessSettings();
    }
    TempUpdaterParams(const TempUpdaterParams&) = delete;
    TempUpdaterParams& operator=(const TempUpdaterParams&) = delete;

    settings::TUpdaterParams& operator*() const { return settings::UpdaterParams(); }
    settings::TUpdaterParams* operator->() const { return &settings::UpdaterParams(); }

private:
    TScopedRegistry FRegistry;
};

} // namespace testkit
