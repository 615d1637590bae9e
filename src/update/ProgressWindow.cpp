#include "update/ProgressWindow.h"

namespace update {

static TProgressWindowFactory& Factory()
{
    static TProgressWindowFactory factory;
    return factory;
}

void SetProgressWindowFactory(TProgressWindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IProgressWindow> CreateProgressWindow() { return Factory() ? Factory()() : nullptr; }

} // namespace update
