// TKeyPassInputBox: the pass-phrase prompt (server::IKeyPassPrompt) as an
// input box with masked input ("Запрос пароля на использование ключа",
// "Пароль для защиты ключа" as the HTTP library passes them). OK or Enter
// gives the typed text; Cancel, Esc or the close box answer false.
//
// Ask may be called on any thread: from another thread the question is
// handed to the GUI thread and the caller waits for the answer (blocking
// queued); the GUI thread must keep its event loop running meanwhile. Without
// a GUI application object the answer is false.
#pragma once

#include "server/KeyPassPrompt.h"

namespace ui {

class TKeyPassInputBox final : public server::IKeyPassPrompt {
public:
    bool Ask(const QString& caption, const QString& prompt, QString& value) override;

    // The box itself, on the GUI thread.
    static bool AskOnGuiThread(const QString& caption, const QString& prompt, QString& value);
};

} // namespace ui
