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
    TRecordingProcessStarter() { platform::SetProcessStarter(this); }
    ~TRecordingProcessStarter() override { platform::SetProcessStarter(nullptr); }
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        Started.emplace_back(program, arguments);
        return true;
    }
    std::vector<std::pair<QString, QStringList>> Started;
};

} // namespace testkit
