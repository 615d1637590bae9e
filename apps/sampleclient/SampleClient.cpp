#include "SampleClient.h"

#include "platform/ActivationChannel.h"
#include "platform/Folders.h"
#include "settings/UpdaterParams.h"
#include "startup/ClientEnvironment.h"
#include "startup/SingleInstance.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "update/UpdateFromShare.h"

#include <QFile>

namespace sampleclient {

QString EngineParamsForUpdate()
{
    const settings::TUpdaterParams& params = settings::UpdaterParams();
    const int kind = params.UpdateKind();
    QString share;
    if (kind == 1)
        share = params.Path();
    else if (kind == 4)
        share = update::TUpdateEngine::LookupPath(params.ExPathes(), false);
    if (share.isEmpty())
        return {};
    return update::TUpdateFromShare(share, kind == 4).GetEngineParams();
}

bool RecordArguments(const QStringList& arguments)
{
    QString path = platform::GetEnv(QString::fromLatin1(RecordVariable));
    if (path.isEmpty())
        path = platform::ExecutableFolder() + QStringLiteral("MainController.args");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text;
    for (const QString& argument : arguments)
        text += argument.toUtf8() + '\n';
    return file.write(text) == text.size() && file.flush();
}

int Run()
{
    const QStringList arguments = support::CmdLineSwitches();
    startup::StartClientEnvironment(startup::UpdaterMainExePath());
    const struct TDone {
        ~TDone() { startup::DoneClientEnvironment(); }
    } done;

    if (support::HasSwitch(QStringLiteral("/AFTERUPDATE"))) {
        support::WriteBootLog(QStringLiteral("Sample client started after an update"));
        return RecordArguments(arguments) ? 0 : 1;
    }
    if (startup::IsAnotherInstanceRunning(true)) {
        platform::SendActivationMessage(startup::InstanceName());
        return 0;
    }
    if (support::HasSwitch(QStringLiteral("/UPDATE"))) {
        support::RemoveSwitch(QStringLiteral("/UPDATE"));
        update::TUpdateEngine::StartUpdater(false, EngineParamsForUpdate());
        support::WriteBootLog(QStringLiteral("Sample client handed the update to the updater"));
    }
    return 0;
}

} // namespace sampleclient
