// Linux: the system's HTTP library is Qt Network's.
#include "server/SystemHttpLib.h"

#include "server/HttpLibQt.h"

namespace server {

IfxHttpLibPtr CreateSystemHttpLib() { return CreateQtHttpLib(); }

} // namespace server
