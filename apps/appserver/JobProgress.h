// JobProgress: what a running task reports about its work, and the point at
// which it can be cancelled. A task calls Step() once per unit of work; for a
// background job this updates the status record, applies the configured step
// delay and throws TTaskError(codes::Cancelled) once a cancel was asked for.
// A task answered at once gets a progress object that only counts.
#pragma once

#include <string>

namespace appserver {

struct TJobStatus {
    int GlobalWorkAmount = 0;
    int GlobalCompletionStatus = 0;
    std::string GlobalTaskName;
    int LocalWorkAmount = 0;
    int LocalCompletionStatus = 0;
    std::string LocalTaskName;
};

class TJobProgress {
public:
    virtual ~TJobProgress() = default;
    virtual void Begin(int globalAmount, const std::string& globalName) = 0;
    virtual void Step(const std::string& localName = {}) = 0;
};

class TNoProgress final : public TJobProgress {
public:
    void Begin(int, const std::string&) override {}
    void Step(const std::string&) override {}
};

} // namespace appserver
