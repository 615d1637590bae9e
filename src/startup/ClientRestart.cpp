/*
 * Restarts the client at the end of an update run. ProgramKindOf sorts a file by its leading
 * bytes, and ClientExePath finds the main executable beside the updater. RestartClient releases
 * the activation channel, waits for a running instance to drop the instance mutex, rebuilds the
 * switch list and starts the program detached. Every refusal found by its own checks ends in a
 * boot-log line, not an exception.
 */
#include "startup/ClientRestart.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/ProgramFormat.h"
#include "startup/SingleInstance.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "support/MessagePump.h"
#include "support/ProcessSettings.h"
#include "support/Sleeper.h"

#include <QFile>

namespace startup {

TProgramKind ProgramKindOf(const QString& path)
{
    QFile file(platform::QtPath(path));
    // Missing covers both a file that is absent and one that cannot be opened for reading. A file
    // shorter than kProgramHeadSize is judged from the fewer bytes it yields.
    if (!platform::FileExists(path) || !file.open(QIODevice::ReadOnly))
        return TProgramKind::Missing;
    const platform::TProgramFormat format = platform::ProgramFormatOf(file.read(platform::kProgramHeadSize));
    const bool startable = platform::IsStartableProgram(format);
    // A format this system cannot start becomes Unknown, except a PE file, which becomes Windows
    // so the log can say why. A startable PE file counts as Native.
    switch (format) {
    case platform::TProgramFormat::Elf:
        return startable ? TProgramKind::Native : TProgramKind::Unknown;
    case platform::TProgramFormat::Script:
        return startable ? TProgramKind::Script : TProgramKind::Unknown;
    case platform::TProgramFormat::WindowsPe:
        return startable ? TProgramKind::Native : TProgramKind::Windows;
    case platform::TProgramFormat::Unknown:
        break;
    }
    return TProgramKind::Unknown;
}

QString ClientExePath()
{
    QString folder = platform::EnginePath(platform::ExecutableFolder());
    // Trailing backslashes are chopped so the folder is passed bare, for example "C:\App\\"
    // becomes "C:\App", and the file name is given separately.
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return platform::ResolvePathNoCase(folder, support::MainExeName());
}

void RestartClient()
{
    // The activation channel is the client's: free for the instance that
    // is still running, or for the one started below.
    ReleaseActivationChannel();
    // There are at most 10 rounds. Each one pumps messages, checks the mutex without taking it,
    // sleeps 1000 ms and pumps again, so the wait lasts about 10 s. The restart goes ahead even if
    // the other instance still holds the mutex.
    for (int round = 0; round < 10; ++round) {
        support::ProcessMessages();
        if (!IsAnotherInstanceRunning(false))
            break;
        support::Sleeper().Sleep(1000);
        support::ProcessMessages(101);
    }
    // Removing "/UPDATEMODE" from the process's own list also means a later HandBackToClient finds
    // no update mode and does not start the client a second time.
    support::RemoveSwitch(QStringLiteral("/UPDATEMODE"));
    QStringList arguments = support::CmdLineSwitches();
    arguments << QStringLiteral("/AFTERUPDATE");

    const QString program = ClientExePath();
    // This is checked after the wait because the messages pumped in those rounds can deliver the
    // session-end notice.
    if (SessionEnded()) {
        support::WriteBootLog(QStringLiteral("Client not restarted: the session is ending"));
        return;
    }
    switch (ProgramKindOf(program)) {
    case TProgramKind::Native:
    case TProgramKind::Script:
        break;
    case TProgramKind::Missing:
        support::WriteBootLog(QStringLiteral("Client not started: ") + program + QStringLiteral(" does not exist"));
        return;
    case TProgramKind::Windows:
        support::WriteBootLog(QStringLiteral("Client not started: ") + program
                              + QStringLiteral(" is a Windows program, which cannot run on this system"));
        return;
    case TProgramKind::Unknown:
        support::WriteBootLog(QStringLiteral("Client not started: ") + program
                              + QStringLiteral(" is not a program this system can run"));
        return;
    }
    // The start is not awaited, and its failure is only logged.
    if (!platform::ProcessStarter().StartDetached(program, arguments))
        support::WriteBootLog(QStringLiteral("Client start failed: ") + program);
}

} // namespace startup
