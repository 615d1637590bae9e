#include "update/EngineLog.h"

#include "errors/Exception.h"

#include <QDebug>

namespace update {

// Until the boot log module is linked in, lines go to the debug output.
void EngineLog(const QString& text) { qDebug().noquote() << text; }

void EngineLogException(const errors::Exception& e) { qDebug().noquote() << e.ClassName() + QStringLiteral(": ") + e.Message(); }

} // namespace update
