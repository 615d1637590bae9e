// A process starter that records the programs it is asked to start instead
// of starting them. Installed for the lifetime of the object. Main thread
// only.
#pragma once

#include "platform/Process.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace testkit {

class TRecordingProcessStarter final : public platform::IProcessStarter {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        Started.emplace_back(program, arguments);
        return true;
    }
    std::vector<std::pair<QString, QStringList>> Started;

private:
    platform::TScopedHook<platform::IProcessStarter> FInstalled{platform::ProcessStarterHook(), this};
};

} // namespace testkit
