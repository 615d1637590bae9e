#include "startup/ServerSteps.h"

#include "server/NServer.h"
#include "support/IniFile.h"
#include "update/ServerParamsLoad.h"
#include "update/UpdateFromServer.h"

namespace startup {

void InitGlobalSession(const QString& iniFileName)
{
    const support::TMemIniFile ini(iniFileName);
    server::GlobalSession().Init(&ini);
}

void OpenSessionAndLoadParams()
{
    server::GlobalSession().OpenNoBody();
    update::LoadParamsFromServer();
}

void CloseGlobalSession() noexcept
{
    try {
        server::GlobalSession().Done();
    } catch (...) {
        // Closing never fails the run; a failed logout is in the boot log.
    }
}

update::TUpdateEnginePtr CreateServerEngine() { return std::make_shared<update::TUpdateFromServer>(); }

} // namespace startup
