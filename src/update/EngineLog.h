// The update engine's way into the boot log: one line per event, and an
// exception written with its class name. Writing never raises.
// Main thread only.
#pragma once

#include <QString>

namespace errors {
class Exception;
}

namespace update {

void EngineLog(const QString& text);
void EngineLogException(const errors::Exception& e);

} // namespace update
