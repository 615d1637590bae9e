// TCorbaServer in a server built without CORBA (UPDATER_WITH_CORBA=OFF): the
// endpoint cannot be opened, and asking for it stops the start with the
// reason instead of a server that silently lacks it.
#include "CorbaServer.h"

#include <stdexcept>

namespace appserver {

struct TCorbaServer::TState {};

TCorbaServer::TCorbaServer(TAppServer& app) : FApp(app) { static_cast<void>(FApp); }

TCorbaServer::~TCorbaServer() = default;

int TCorbaServer::Bind()
{
    throw std::runtime_error("[corba] enabled=1: this server was built without CORBA (UPDATER_WITH_CORBA=OFF)");
}

void TCorbaServer::Stop() {}

} // namespace appserver
