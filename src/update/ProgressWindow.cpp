/*
 * Holds the process-wide progress-window factory hook. On first use it starts with a factory that
 * returns null, so engines run without a window until the GUI installs its own.
 */
#include "update/ProgressWindow.h"

namespace update {

namespace {

class TNoProgressWindowFactory final : public IProgressWindowFactory {
public:
    std::unique_ptr<IProgressWindow> Create() override { return nullptr; }
};

} // namespace

platform::THook<IProgressWindowFactory>& ProgressWindowFactoryHook()
{
    static TNoProgressWindowFactory defaultFactory;
    static platform::THook<IProgressWindowFactory> hook(defaultFactory);
    return hook;
}

} // namespace update
