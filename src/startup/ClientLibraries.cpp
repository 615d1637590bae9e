#include "startup/ClientLibraries.h"

#include "server/ClientLibraries.h"

namespace startup {

// One implementation of the rules, in the layer that has the connection
// settings (server/ClientLibraries.h).
void RegisterClientLibraries() { server::RegisterClientLibraries(); }

} // namespace startup
