#include "startup/ClientEnvironment.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "server/ClientLibraries.h"
#include "settings/UpdaterParams.h"
#include "startup/Environment.h"
#include "startup/SingleInstance.h"
#include "support/ProcessSettings.h"

#include <QFileInfo>

namespace startup {

QString UpdaterMainExePath()
{
    QString folder = platform::EnginePath(platform::ExecutableFolder());
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return folder + u'\\' + support::MainExeName();
}

void StartClientEnvironment(const QString& AMainExePath, std::function<void()> AOnShutdown)
{
    SetShutdownCallback(std::move(AOnShutdown));
    InitIniFileName();
    // Client processes only: the updater registers no client libraries.
    if (QFileInfo(platform::ExecutablePath()).fileName().toLower() != QLatin1String("updater.exe"))
        server::RegisterClientLibraries();
    InitEnvironment(AMainExePath);
    InitSingleInstance();
    settings::TUpdaterParams::Init();
    // Window ghosting is a Windows desktop feature: nothing to turn off here.
    InitApplicationSettings();
}

void DoneClientEnvironment()
{
    DoneSingleInstance();
    settings::TUpdaterParams::Done();
}

} // namespace startup
