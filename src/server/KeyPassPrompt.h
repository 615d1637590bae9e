// IKeyPassPrompt: how the HTTP library asks the user for the pass phrase of
// a client certificate's private key when the settings give none.
//
// Ask shows a masked input box with the caption and prompt and returns false
// when the user cancels. It runs on the thread that makes the request; an
// implementation that shows a window must hand the question over to the user
// interface thread itself. The process-wide prompt is set by the user
// interface at start-up; without one, no pass phrase is available (the key
// then fails to load). Setting and reading the process-wide prompt is
// thread-safe.
#pragma once

#include <QString>

#include <memory>

namespace server {

class IKeyPassPrompt {
public:
    virtual ~IKeyPassPrompt() = default;
    virtual bool Ask(const QString& caption, const QString& prompt, QString& value) = 0;
};

using IKeyPassPromptPtr = std::shared_ptr<IKeyPassPrompt>;

void SetKeyPassPrompt(IKeyPassPromptPtr prompt);
IKeyPassPromptPtr GetKeyPassPrompt();

} // namespace server
