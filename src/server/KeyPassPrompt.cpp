#include "server/KeyPassPrompt.h"

#include <mutex>

namespace server {

namespace {

std::mutex PromptLock;
IKeyPassPromptPtr Prompt;

} // namespace

void SetKeyPassPrompt(IKeyPassPromptPtr prompt)
{
    std::lock_guard lock(PromptLock);
    Prompt = std::move(prompt);
}

IKeyPassPromptPtr GetKeyPassPrompt()
{
    std::lock_guard lock(PromptLock);
    return Prompt;
}

} // namespace server
