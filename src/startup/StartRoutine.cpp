#include "startup/StartRoutine.h"

#include "errors/ENError.h"
#include "errors/ErrorText.h"
#include "platform/ConfinedFolder.h"
#include "platform/DisplayServer.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"
#include "platform/OsError.h"
#include "startup/ClientEnvironment.h"
#include "startup/ClientRestart.h"
#include "startup/RootProcess.h"
#include "startup/ServIntfCopy.h"
#include "startup/ServerSteps.h"
#include "startup/SettingsDialogRun.h"
#include "startup/SingleInstance.h"
#include "startup/Unattended.h"
#include "startup/UpdateController.h"
#include "startup/UpdaterMutex.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "support/MessageBox.h"
#include "support/ProcessSettings.h"
#include "ui/InstallWindows.h"
#include "update/ClientFolderLock.h"
#include "update/CommitJournal.h"
#include "update/UpdateEngine.h"

#include <cstdio>

namespace startup {

namespace {

platform::TFolderLock& FolderLock()
{
    static platform::TFolderLock lock;
    return lock;
}

class TScopeExit {
public:
    explicit TScopeExit(std::function<void()> action) : FAction(std::move(action)) {}
    ~TScopeExit()
    {
        try {
            FAction();
        } catch (...) {
            // A release step never ends the program with an error of its own.
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    std::function<void()> FAction;
};

// Update mode: the client handed the update over and ended. Whatever ended
// this run, the client is started again, unless that happened already (the
// restart takes "/UPDATEMODE" away) or the user's session is ending.
// Never raises: what went wrong first is what the exit code tells.
void HandBackToClient() noexcept
{
    try {
        if (support::HasSwitch(QStringLiteral("/UPDATEMODE")) && !SessionEnded())
            RestartClient();
    } catch (const std::exception& error) {
        try {
            support::WriteBootLog(QStringLiteral("Client not restarted: ") + errors::ErrorText(error));
        } catch (...) {
            // No boot log either: nothing more to tell.
        }
    }
}

int Run(TAttendance attendance)
{
    // An update killed half-way is finished or undone first, before anything
    // reads the client folder (the environment reads the main executable's
    // version); this process holds the client folder's lock, so no other
    // updater works on the folder meanwhile. The log name is final only once
    // the environment is set up.
    // Only the holder of the client folder's lock recovers, and only once
    // the client process that started it has ended.
    update::TRecoveryResult recovery;
    if (FolderLock().Held()) {
        if (platform::FileExists(update::JournalPath(update::TUpdateEngine::GetExePath())))
            WaitForRootProcess();
        recovery = update::RecoverInterruptedCommit(update::TUpdateEngine::GetExePath());
    }
    StartClientEnvironment(UpdaterMainExePath());
    support::WriteBootLog(QStringLiteral("Updater is starting.."));
    if (attendance == TAttendance::DisplayUnreachable) {
        const QString line = QStringLiteral("Display ") + platform::DisplayServerName()
            + QStringLiteral(" cannot be reached: the run goes on unattended");
        support::WriteBootLog(line);
        const QByteArray text = (line + u'\n').toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    }
    for (const QString& line : update::RecoveryLogLines(recovery))
        support::WriteBootLog(line);

    const TServIntfCopy servIntf;
    bool dialog = !support::HasSwitch(QStringLiteral("/UPDATEMODE"));

    if (!platform::FileExists(support::IniFileName())) {
        const errors::ENError error(
            QStringLiteral("Не найден файл параметров \"") + support::IniFileName() + QStringLiteral("\""), -1);
        support::LogException(error);
        throw error;
    }

    InitGlobalSession(support::IniFileName());
    const TScopeExit closeSession([] {
        support::WriteBootLog(QStringLiteral("Connection closing..."));
        CloseGlobalSession();
        support::WriteBootLog(QStringLiteral("Connection close: ok"));
    });
    try {
        OpenSessionAndLoadParams();
    } catch (const std::exception& error) {
        support::ShowMessageBox(QStringLiteral("Не удалось подключиться к серверу приложения.") + QStringLiteral("\r\r")
                                    + errors::ErrorText(error),
                                support::mb::IconError);
        dialog = true;
    }
    support::SetProgressWindowsAllowed(true);

    int exitCode = ExitSuccess;
    if (!dialog) {
        try {
            exitCode = RunUpdateController(false) ? ExitSuccess : ExitUpdateFailed;
        } catch (const errors::EAbort&) {
            dialog = !SessionEnded();
        } catch (const std::exception&) {
            // Reported by the controller already.
            dialog = true;
            exitCode = ExitUpdateFailed;
        }
    }
    if (dialog && !SessionEnded())
        exitCode = RunSettingsDialog(attendance != TAttendance::Attended);
    if (SessionEnded())
        exitCode = ExitSessionEnded;
    HandBackToClient();

    support::WriteBootLog(QStringLiteral("Updater finished"));
    return exitCode;
}

} // namespace

int Start(const TApplicationFactory& createApplication)
{
    try {
        support::InitBootLog();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        HandBackToClient();
        return ExitStartFailed;
    }
    if (!AcquireUpdaterMutex()) {
        if (!UpdaterMutexCannotBeMade())
            return ExitAlreadyRunning;
        // Not another updater: this user's folder of named objects cannot be
        // used (the line before says why), so no run can start here.
        const QString line = QStringLiteral("Updater cannot start: the folder of its named objects cannot be used");
        support::WriteBootLog(line);
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        HandBackToClient();
        return ExitLockFolderUnusable;
    }
    const TScopeExit releaseMutex([] { ReleaseUpdaterMutex(); });
    // Updaters of other sessions and users take other mutexes: the lock in
    // the client folder keeps them apart. A folder where the lock file
    // cannot be made is one this user cannot update either; the run goes on
    // without recovering anything there.
    // Every file operation in the client folder is taken from the folder
    // itself from here on: a folder below it swapped for a link during the
    // run cannot lead an operation out of it.
    const platform::TConfinedFolder confinement(update::TUpdateEngine::GetExePath());
    const QString lockFile = update::ClientFolderLockPath(update::TUpdateEngine::GetExePath());
    if (!FolderLock().TryAcquire(lockFile)) {
        if (FolderLock().Busy()) {
            support::WriteBootLog(QStringLiteral("Another updater works on the client folder (") + lockFile
                                  + QStringLiteral(" is locked); this one ends"));
            return ExitAlreadyRunning;
        }
        support::WriteBootLog(QStringLiteral("Client folder lock not taken: ") + lockFile + QStringLiteral(": ")
                              + platform::LastOsError().Text());
    }
    const TScopeExit releaseLock([] { FolderLock().Release(); });

    // Asked before the application object exists: a display that cannot be
    // reached would end the process inside its constructor.
    const TAttendance attendance = Attendance();
    const bool unattended = attendance != TAttendance::Attended;
    const std::unique_ptr<QCoreApplication> application = createApplication(unattended);
    support::SetApplicationTitle(QStringLiteral("Обновление клиентской части"));

    TUnattendedMessageBoxHost unattendedHost;
    const platform::TScopedHook<support::IMessageBoxHost> messageBoxes(
        support::MessageBoxHostHook(), unattended ? &unattendedHost : support::MessageBoxHostHook().Installed());
    // A person can see windows: message boxes, progress windows, the status
    // window and the dialogs of the server session are real windows.
    std::unique_ptr<ui::TWindowsInstallation> windows;
    if (!unattended && application && application->inherits("QApplication"))
        windows = ui::InstallWindows();
    const TScopeExit doneEnvironment([] { DoneClientEnvironment(); });

    int exitCode = ExitStartFailed;
    try {
        exitCode = Run(attendance);
    } catch (const errors::EAbort&) {
        exitCode = SessionEnded() ? ExitSessionEnded : ExitStartFailed;
    } catch (const std::exception& error) {
        support::ShowMessageBox(errors::ErrorText(error), support::mb::IconError);
        exitCode = ExitStartFailed;
    }
    HandBackToClient();
    return exitCode;
}

} // namespace startup
