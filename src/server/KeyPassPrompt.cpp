/*
 * Provides the process-wide hook for the key pass-phrase prompt; its starting prompt always
 * declines.
 */
#include "server/KeyPassPrompt.h"

namespace server {

namespace {

class TNoKeyPassPrompt final : public IKeyPassPrompt {
public:
    bool Ask(const QString&, const QString&, QString&) override { return false; }
};

} // namespace

platform::THook<IKeyPassPrompt>& KeyPassPromptHook()
{
    // Built before the hook, so it outlives the hook at exit.
    static TNoKeyPassPrompt defaultPrompt;
    static platform::THook<IKeyPassPrompt> hook(defaultPrompt);
    return hook;
}

} // namespace server
