// IKeyPassPrompt: how the HTTP library asks the user for the pass phrase of
// a client certificate's private key when the settings give none.
//
// Ask shows a masked input box with the caption and prompt and returns false
// when the user cancels. It runs on the thread that makes the request; an
// implementation that shows a window must hand the question over to the user
// interface thread itself.
//
// The process-wide prompt (KeyPassPromptHook(), see platform/Hook.h) is
// installed by the user interface at start-up; the default answers false,
// so without one no pass phrase is available (the key then fails to load).
// The installer owns its prompt and keeps it alive while requests may run.
#pragma once

#include "platform/Hook.h"

#include <QString>

namespace server {

class IKeyPassPrompt {
public:
    virtual ~IKeyPassPrompt() = default;
    virtual bool Ask(const QString& caption, const QString& prompt, QString& value) = 0;
};

platform::THook<IKeyPassPrompt>& KeyPassPromptHook();
// The current prompt.
inline IKeyPassPrompt& KeyPassPrompt() { return KeyPassPromptHook().Get(); }

} // namespace server
