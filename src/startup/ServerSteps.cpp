#include "startup/ServerSteps.h"

#include "platform/Exception.h"

namespace startup {

// Each body below is the single call of the server session or of the server
// engine; until those modules are part of the build the session steps do
// nothing and the server engine is refused with an error the controller
// reports like any other.

void InitGlobalSession(const QString& iniFileName)
{
    // server::GlobalSession().Init(iniFileName);
    (void)iniFileName;
}

void OpenSessionAndLoadParams()
{
    // server::GlobalSession().OpenNoBody();
    // update::TUpdateEngine::LoadParamsFromServer();
}

void CloseGlobalSession() noexcept
{
    // server::GlobalSession().Done();
}

update::TUpdateEnginePtr CreateServerEngine()
{
    // return std::make_shared<update::TUpdateFromServer>();
    throw errors::Exception(QStringLiteral("Update from the application server is not available in this build"));
}

} // namespace startup
