/*
 * Runs a sample client that, depending on its switches and state, records its arguments after an
 * update, activates an instance that is already running, hands an update to the updater, or stays
 * up as the single instance. It stays only when an environment variable names an existing
 * activations file. While it stays, each activation appends a line to that file, and a 200 ms
 * timer quits once the file is gone. A guard object ends the client environment on each return
 * from Run.
 */
#include "SampleClient.h"

#include "platform/ActivationChannel.h"
#include "platform/Folders.h"
#include "settings/UpdaterParams.h"
#include "startup/ClientEnvironment.h"
#include "startup/SingleInstance.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "update/UpdateFromShare.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace sampleclient {

QString EngineParamsForUpdate()
{
    const settings::TUpdaterParams& params = settings::UpdaterParams();
    // Kind 1 takes the configured path and kind 4 looks one up among the alternate paths; any
    // other kind, or an empty path, gives empty engine parameters.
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
    // The record goes to the file the variable names, or else to MainController.args next to the
    // executable. The file is truncated first and gets one UTF-8 argument per line.
    QString path = platform::GetEnv(QString::fromLatin1(RecordVariable));
    if (path.isEmpty())
        path = platform::ExecutableFolder() + QStringLiteral("MainController.args");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text;
    for (const QString& argument : arguments)
        text += argument.toUtf8() + '\n';
    // This succeeds only when every byte was written and the flush worked.
    return file.write(text) == text.size() && file.flush();
}

namespace {

// The file the staying instance records its activations in; empty when
// the program does not stay.
QString ActivationsFile()
{
    const QString path = platform::GetEnv(QString::fromLatin1(ActivationsVariable));
    // A variable that names a missing file counts the same as no variable, so the program does not
    // stay.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// The single instance runs on until its activations file goes.
void Stay(const QString& activations)
{
    startup::SetActivationHandler([activations] {
        // The existence check matters because opening with WriteOnly | Append would create the
        // file again after it was removed, and the watch timer would then never quit.
        if (!QFileInfo::exists(activations))
            return;
        QFile file(activations);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write("ACTIVATED\n");
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [activations] {
        if (!QFileInfo::exists(activations))
            QCoreApplication::quit();
    });
    watch.start(200);
    // This ten-minute limit ends the loop even if the file is never removed.
    QTimer::singleShot(10 * 60 * 1000, [] { QCoreApplication::quit(); });
    support::WriteBootLog(QStringLiteral("Sample client runs"));
    QCoreApplication::exec();
    // Clearing the handler after the loop means later activations no longer write to the file.
    startup::SetActivationHandler({});
}

} // namespace

int Run()
{
    const QStringList arguments = support::CmdLineSwitches();
    startup::StartClientEnvironment(startup::UpdaterMainExePath());
    const struct TDone {
        ~TDone() { startup::DoneClientEnvironment(); }
    } done;
    const QString activations = ActivationsFile();

    if (support::HasSwitch(QStringLiteral("/AFTERUPDATE"))) {
        support::WriteBootLog(QStringLiteral("Sample client started after an update"));
        // After an update, a failed record gives exit code 1; with no activations file, the run
        // ends here with 0.
        if (!RecordArguments(arguments))
            return 1;
        if (activations.isEmpty())
            return 0;
    }
    if (startup::IsAnotherInstanceRunning(true)) {
        // The channel is the running instance's, not this one's.
        startup::ReleaseActivationChannel();
        // The exit code is 2 when the running instance took no activation message and 0 when it
        // did.
        if (!platform::SendActivationMessage(startup::InstanceName())) {
            support::WriteBootLog(QStringLiteral("Sample client: the running instance took no activation message"));
            return 2;
        }
        support::WriteBootLog(QStringLiteral("Sample client activated the running instance"));
        return 0;
    }
    if (support::HasSwitch(QStringLiteral("/UPDATE"))) {
        support::RemoveSwitch(QStringLiteral("/UPDATE"));
        update::TUpdateEngine::StartUpdater(false, EngineParamsForUpdate());
        support::WriteBootLog(QStringLiteral("Sample client handed the update to the updater"));
        return 0;
    }
    if (!activations.isEmpty())
        Stay(activations);
    return 0;
}

} // namespace sampleclient
