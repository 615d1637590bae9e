/*
 * Runs the server task for the published update parameters and passes its result through the
 * result processing. It then applies the text to the global updater parameters; every exception
 * reaches the caller.
 */
#include "update/ServerParamsLoad.h"

#include "server/NServerResults.h"
#include "server/NServerTask.h"
#include "settings/UpdaterParams.h"
#include "update/PublishedParams.h"

namespace update {

void LoadParamsFromServer()
{
    const server::INServerTaskPtr task = server::GetNServerTaskIntf(1, QStringLiteral("CLIENTUPDATE"),
                                                                    QStringLiteral("get_resource_description"));
    ApplyPublishedParams(server::ProcessResultText(task->Exec()), settings::UpdaterParams());
}

} // namespace update
