// The crash harness: the real updater.exe, killed by its own fault points
// (SIGKILL on Linux, TerminateProcess on Windows) at every step of an
// update that replaces, adds and deletes files, for the share engine and the server engine. After each kill the
// files at their names are whole; the next start finishes or undoes the
// interrupted commit, leaving the folder exactly the old or exactly the new
// version, also when that start is itself killed at each of its steps; a
// normal run started right after the kill brings the folder to the release
// with nothing of the update's own left behind. Besides the plain folder:
// one holding a moved-aside copy left by an earlier run that the masks take
// (LIB\*), and runs that roll back because the engine fails (a folder
// appears at a target during the download; the server fails a later file),
// killed in the rollback too. Needs a build with live fault points
// (UPDATER_FAULT_POINTS).
#include "UpdateRunFixture.h"
#include "testkit/FaultKill.h"
#include "testkit/ServerRelay.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>


namespace {

using namespace apptest;

// How a run through the relay below fails: a folder appears where a new
// file goes once the last file is asked for (the commit then cannot give
// the staged file its name), or the server fails the last file.
enum class TFailure { None, FolderAppears, ServerFails };

// Stands between the updater and the application server, passing every
// request on; when the file Zed.bpl is asked for, it does what its failure
// says first.
std::unique_ptr<testkit::TServerRelay> FailingRelay(int serverPort, TFailure failure, QString blockedFolder)
{
    return std::make_unique<testkit::TServerRelay>(
        serverPort, [failure, blockedFolder](const QByteArray& task, httplib::Response& res) {
            if (!task.contains("get_file") || !task.contains("Zed.bpl"))
                return false;
            if (failure == TFailure::ServerFails) {
                res.status = 500;
                res.set_content("failed on purpose", "text/plain");
                return true;
            }
            if (failure == TFailure::FolderAppears)
                QDir().mkpath(blockedFolder);
            return false;
        });
}

class CrashSafetyTest : public TUpdateRunFixture {
protected:
    // Whether the traced run fails and rolls back.
    bool FRunFails = false;
    std::unique_ptr<testkit::TServerRelay> FRelay;

    // Runs that fail on the last file (Zed.bpl, new in the release) and
    // roll back; the normal run after each goes to the server itself.
    void UseFailingRelay(TFailure failure)
    {
        FNew = Plus(kNew, {{"Zed.bpl", "the last file"}});
        FRoot.Write("release/Zed.bpl", FNew["Zed.bpl"]);
        FRunFails = true;
        FBlockedFolder = failure == TFailure::FolderAppears ? FClient + "/Extra.bpl" : QString();
        FRelay = FailingRelay(QUrl(FServer->Url()).port(), failure, FBlockedFolder);
        FNormalRunIni = IniFor(FServer->Url());
        FIni = IniFor(FRelay->Url());
    }

    struct TFigures {
        int KillPoints = 0;
        int LostOrMixed = 0;
        int Finished = 0;
        int Undone = 0;
        int PartSteps = 0;
        int RecoveryKillPoints = 0;
    };

    TFigures KillAtEveryStep(const QStringList& arguments)
    {
        TFigures figures;
        KillAtEveryStep(arguments, figures);
        return figures;
    }

    // Kills the updater at every step of one update and checks each outcome.
    void KillAtEveryStep(const QStringList& arguments, TFigures& figures)
    {
        // The steps of one whole run; a run that fails leaves the old files
        // (and staged copies).
        FreshClient();
        const QString trace = FRoot.File("trace.txt");
        QFile::remove(trace);
        const TRun traced = RunUpdater(arguments, {{"UPDATER_FAULT_TRACE", trace}});
        if (FRunFails) {
            EXPECT_NE(traced.Code, startup::ExitSuccess);
            TFiles left = Managed();
            for (const QString& name : WorkFiles(left))
                if (name.endsWith(".~new"))
                    left.remove(name);
            EXPECT_EQ(left, FOld);
            EXPECT_TRUE(BootLog().find("Не удалось") != std::string::npos || !traced.StdErr.isEmpty());
        } else {
            EXPECT_EQ(traced.Code, startup::ExitSuccess) << traced.StdErr.toStdString() << BootLog();
            EXPECT_EQ(Managed(), FNew);
        }
        const QByteArray traceText = FRoot.Read("trace.txt");
        const int steps = int(traceText.count('\n'));
        EXPECT_GT(steps, 10);
        figures.PartSteps = int(traceText.count(" part\n"));

        for (int n = 1; n <= steps; ++n) {
            const QString context = QStringLiteral("killed at step %1 of %2").arg(n).arg(steps);
            SCOPED_TRACE(context.toStdString());
            FreshClient();
            const TRun killed = RunUpdater(arguments, {{"UPDATER_FAULT_KILL_AT", QString::number(n)}});
            EXPECT_EQ(killed.Status, QProcess::CrashExit);
            EXPECT_EQ(killed.Code, testkit::kFaultKillCode);
            ++figures.KillPoints;
            bool bad = false;

            // What the kill left: a file at its name is whole, the old or the
            // new content; a moved-aside file is the whole old content, and a
            // file being replaced is at its name or aside.
            const TFiles left = Managed();
            for (auto it = left.begin(); it != left.end(); ++it) {
                const QString& name = it.key();
                if (IsLeftover(name, it.value())) {
                    continue;
                } else if (name.endsWith(".~del")) {
                    const QString target = name.chopped(5);
                    bad |= FOld.value(target) != it.value();
                    EXPECT_EQ(FOld.value(target), it.value()) << name.toStdString();
                } else if (!WorkFiles({{name, {}}}).isEmpty()) {
                    continue; // staged content, a journal: judged by the next start
                } else {
                    const bool whole = (FOld.contains(name) && FOld[name] == it.value())
                        || (FNew.contains(name) && FNew[name] == it.value());
                    bad |= !whole;
                    EXPECT_TRUE(whole) << name.toStdString();
                }
            }
            for (auto it = FOld.begin(); it != FOld.end(); ++it)
                if (FNew.contains(it.key()) && !left.contains(it.key()) && !left.contains(it.key() + ".~del")) {
                    bad = true;
                    ADD_FAILURE() << "lost: " << it.key().toStdString();
                }

            // The start that recovers may itself be killed at each of its
            // steps; the start after that still ends the job.
            const TFiles killedState = Managed();
            if (killedState.contains("commit.~jnl")) {
                for (int m = 1; m <= 50; ++m) {
                    SCOPED_TRACE(QStringLiteral("recovery killed at step %1").arg(m).toStdString());
                    const TRun cut = RunUpdater(RecoveryArguments(), {{"UPDATER_FAULT_KILL_AT", QString::number(m)}});
                    const bool killedAgain = cut.Status == QProcess::CrashExit;
                    if (killedAgain) {
                        ++figures.RecoveryKillPoints;
                        bad |= !Recover().Whole;
                    }
                    RestoreClient(killedState);
                    if (!killedAgain)
                        break;
                }
            }

            // The next start (stopped right after it, by a missing ini
            // file) finishes or undoes the interrupted commit: the folder is
            // then exactly the old or exactly the new version, apart from
            // staged files kept for the next run.
            const TRecovered recovered = Recover();
            figures.Finished += recovered.Finished;
            figures.Undone += recovered.Undone;
            bad |= !recovered.Whole;

            // A normal start right after the kill recovers and updates in
            // one run.
            RestoreClient(killedState);
            RunToTheEnd(arguments, context, n == steps);
            figures.LostOrMixed += bad || Managed() != FNew;
        }
    }

    // Every engine killed at every step; the figures printed.
    int KillEveryEngine(const std::vector<TEngine>& engines, const char* what, bool somethingFinishes)
    {
        int lostOrMixed = 0;
        for (const TEngine& engine : engines) {
            SCOPED_TRACE(engine.name);
            TFigures figures;
            KillAtEveryStep(engine.arguments, figures);
            std::printf("[ crash    ] %s, %s: %d kill points run and %d more in the start that recovers; %d left "
                        "a file lost or mixed (next start finished %d, undid %d)\n",
                        what, engine.name, figures.KillPoints, figures.RecoveryKillPoints, figures.LostOrMixed,
                        figures.Finished, figures.Undone);
            if (somethingFinishes) {
                EXPECT_GT(figures.Finished, 0);
            }
            EXPECT_GT(figures.Undone, 0);
            lostOrMixed += figures.LostOrMixed;
        }
        return lostOrMixed;
    }
};

TEST_F(CrashSafetyTest, KilledAtEveryStepTheUpdateIsFinishedOrUndone)
{
    QElapsedTimer clock;
    clock.start();
    struct Engine {
        const char* name;
        QStringList arguments;
    };
    const Engine engines[] = {
        {"share engine", {"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare}},
        {"server engine", {"/UPDATEMODE", "/UPDATEKIND:2"}},
    };
    int killPoints = 0, lostOrMixed = 0;
    for (const Engine& engine : engines) {
        SCOPED_TRACE(engine.name);
        const TFigures figures = KillAtEveryStep(engine.arguments);
        std::printf("[ crash    ] %s: %d kill points run (%d of them download parts) and %d more in the start "
                    "that recovers; %d left a file lost or mixed (next start finished %d, undid %d)\n",
                    engine.name, figures.KillPoints, figures.PartSteps, figures.RecoveryKillPoints, figures.LostOrMixed,
                    figures.Finished, figures.Undone);
        EXPECT_GT(figures.Finished, 0);
        EXPECT_GT(figures.Undone, 0);
        if (engine.arguments.size() == 2) {
            EXPECT_GE(figures.PartSteps, 3) << "the big file comes in several parts";
        }
        killPoints += figures.KillPoints + figures.RecoveryKillPoints;
        lostOrMixed += figures.LostOrMixed;
    }
    std::printf("[ crash    ] %d kill points run in %.1f s, %d left a file lost or mixed\n", killPoints,
                double(clock.elapsed()) / 1000, lostOrMixed);
    EXPECT_EQ(lostOrMixed, 0);
}

// A moved-aside copy that an earlier run left, taken by the masks: the
// server lists it for deletion after the copies, the share engine leaves it
// to the change of its file. Neither a normal run nor one killed at any
// step loses or mixes a file. One test per engine, each within the time
// limit of one test.
TEST_F(CrashSafetyTest, ALeftoverTheMasksTakeIsKilledAtEveryStepOfTheShareEngine)
{
    UseLibLeftover();
    EXPECT_EQ(KillEveryEngine({Engines()[0]}, "leftover LIB\\X.bpl.~del", true), 0);
}

TEST_F(CrashSafetyTest, ALeftoverTheMasksTakeIsKilledAtEveryStepOfTheServerEngine)
{
    UseLibLeftover();
    EXPECT_EQ(KillEveryEngine({Engines()[1]}, "leftover LIB\\X.bpl.~del", true), 0);
}

// A run that fails and rolls back, killed at every step of it, the rollback
// among them: a folder appears where a new file goes (the commit fails half
// way through its first pass), or the server fails the last file (the
// download fails while staging).
TEST_F(CrashSafetyTest, ACommitThatFailsIsKilledAtEveryStepOfItsRollback)
{
    UseFailingRelay(TFailure::FolderAppears);
    EXPECT_EQ(KillEveryEngine({Engines()[1]}, "rollback of a failed commit", false), 0);
}

TEST_F(CrashSafetyTest, ADownloadThatFailsIsKilledAtEveryStepOfItsRollback)
{
    UseFailingRelay(TFailure::ServerFails);
    EXPECT_EQ(KillEveryEngine({Engines()[1]}, "rollback of a failed download", false), 0);
}

} // namespace
