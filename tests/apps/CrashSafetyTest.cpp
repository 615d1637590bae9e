// The crash harness: the real updater.exe, killed (SIGKILL from its own
// fault points) at every step of an update that replaces, adds and deletes
// files, for the share engine and the server engine. After each kill the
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
#include "platform/FaultPoint.h"
#include "platform/NamedMutex.h"
#include "startup/StartRoutine.h"
#include "testkit/AppServerProcess.h"
#include "testkit/ServerRelay.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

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

#include <csignal>
#include <unistd.h>

namespace {

using TFiles = QMap<QString, QByteArray>;

const QString UpdaterMutex = QStringLiteral("Tesmar Soft Mutex: updater");

using testkit::WaitFor;

QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

// The files an update manages (the client resource's masks), old and new.
const TFiles kOld{{"Core.bpl", "old core"},
                  {"Big.bpl", Pattern(9000, 'a')},
                  {"Old.bpl", "gone from the release"},
                  {"Same.bpl", "unchanged"}};
const TFiles kNew{{"Core.bpl", "new core, longer"},
                  {"Big.bpl", Pattern(11000, 'q')},
                  {"Extra.bpl", "a new package"},
                  {"Same.bpl", "unchanged"}};
// Every name an update may create in the client folder for its own work.
const QStringList kWorkSuffixes{".~new", ".~del", ".~jnl", ".~res"};
// The lock every updater holds on the client folder: it stays there.
const QString kLockFile = QStringLiteral("update.~lck");

// A client folder with a moved-aside copy of LIB\X.bpl that an earlier run
// could not delete, under resources whose mask LIB\* takes it too.
const TFiles kLibLeftover{{"LIB/X.bpl.~del", "left by an earlier run"}};
const QByteArray kLibDescription = R"(<RESOURCELIST CAPTION="x"><RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="MAINCONTROLLER.EXE"/><ITEM PATH="*.BPL"/>
    <ITEM PATH="LIB\*"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)";

TFiles Plus(TFiles files, const TFiles& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        files.insert(it.key(), it.value());
    return files;
}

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

class CrashSafetyTest : public ::testing::Test {
protected:
    testkit::TempDir FRoot;
    const QString FClient = FRoot.File("client");
    const QString FTemplate = FRoot.File("template");
    const QString FShare = FRoot.File("release");
    testkit::TScopedEnv FRegistryEnv{"UPDATER_REGISTRY_DIR", FRoot.File("registry").toUtf8()};
    testkit::TScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRoot.File("run").toUtf8()};
    std::unique_ptr<testkit::AppServerProcess> FServer;
    QString FIni;
    // The release as this test has it: the old and the new managed files,
    // what an earlier run left in the client folder (judged apart), and
    // whether the traced run fails and rolls back.
    TFiles FOld = kOld;
    TFiles FNew = kNew;
    TFiles FLeftovers;
    bool FRunFails = false;
    QString FBlockedFolder; // made by a failing run; gone before the next normal run
    std::unique_ptr<testkit::TServerRelay> FRelay;

    void SetUp() override
    {
        if (!platform::FaultPointsBuilt())
            GTEST_SKIP() << "fault points are not built (UPDATER_FAULT_POINTS)";
        ASSERT_TRUE(QDir().mkpath(FTemplate));
        ASSERT_TRUE(QDir().mkpath(FRoot.File("run")));
        ASSERT_TRUE(QFile::setPermissions(FRoot.File("run"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_UPDATER_PATH), FTemplate + "/updater.exe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_SAMPLECLIENT_PATH), FTemplate + "/MainController.exe"));
        for (auto it = kNew.begin(); it != kNew.end(); ++it)
            FRoot.Write("release/" + it.key(), it.value());
        FRoot.Write("release/servintf.dll", "interface library");
        FRoot.Write("release/updater.exe", "the release's updater");
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_SAMPLECLIENT_PATH), FShare + "/MainController.exe"));
        // What the update leaves as it is has the same time on both sides.
        SetTime(FShare + "/MainController.exe");
        SetTime(FTemplate + "/MainController.exe");
        SetTime(FShare + "/Same.bpl");
        // Small parts, so that the big file takes several.
        FServer = std::make_unique<testkit::AppServerProcess>(
            QStringLiteral(UPDATER_APPSERVER_PATH),
            QStringList{"--release", FShare, "--set", "release.max_part_size=4096"});
        ASSERT_TRUE(FServer->Started());
        FIni = IniFor(FServer->Url());
    }

    static QString IniFor(const QString& url) { return "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + url + "\r\n"; }

    // The release and the client of the LIB folder with a leftover, and a
    // server that publishes resources whose masks take the leftover.
    void UseLibLeftover()
    {
        FOld = Plus(kOld, {{"LIB/X.bpl", "old x"}, {"LIB/Y.bpl", "old y"}});
        FNew = Plus(kNew, {{"LIB/X.bpl", "new x, longer"}, {"LIB/Y.bpl", "new y"}});
        FLeftovers = kLibLeftover;
        FRoot.Write("release/LIB/X.bpl", FNew["LIB/X.bpl"]);
        FRoot.Write("release/LIB/Y.bpl", FNew["LIB/Y.bpl"]);
        FRoot.Write("resources.xml", kLibDescription);
        FServer = std::make_unique<testkit::AppServerProcess>(
            QStringLiteral(UPDATER_APPSERVER_PATH),
            QStringList{"--release", FShare, "--set", "release.max_part_size=4096", "--set",
                        "release.resource_description=" + FRoot.File("resources.xml")});
        ASSERT_TRUE(FServer->Started());
        FIni = IniFor(FServer->Url());
    }

    // Runs that fail on the last file (Zed.bpl, new in the release) and
    // roll back; the normal run after each goes to the server itself.
    void UseFailingRelay(TFailure failure)
    {
        FNew = Plus(kNew, {{"Zed.bpl", "the last file"}});
        FRoot.Write("release/Zed.bpl", FNew["Zed.bpl"]);
        FRunFails = true;
        FBlockedFolder = failure == TFailure::FolderAppears ? FClient + "/Extra.bpl" : QString();
        FRelay = FailingRelay(QUrl(FServer->Url()).port(), failure, FBlockedFolder);
        FIni = IniFor(FRelay->Url());
    }

    void TearDown() override
    {
        WaitFor([] { return !platform::TNamedMutex::IsHeld(UpdaterMutex); }, 30000);
    }

    static void SetTime(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    }

    // A fresh client folder with the old version. The programs are hard
    // links to one copy (the update never writes them).
    void FreshClient() const
    {
        QDir(FClient).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(FClient));
        for (const char* program : {"updater.exe", "MainController.exe"})
            ASSERT_EQ(::link(QFile::encodeName(FTemplate + "/" + program).constData(),
                             QFile::encodeName(FClient + "/" + program).constData()),
                      0);
        FRoot.Write("client/Zuv2Clnt.ini", FIni.toUtf8());
        for (const TFiles& files : {FOld, FLeftovers})
            for (auto it = files.begin(); it != files.end(); ++it)
                FRoot.Write("client/" + it.key(), it.value());
        SetTime(FClient + "/Same.bpl");
    }

    // The managed files and the update's own work files in the client
    // folder, below it too (relative names); the updater's lock file is
    // neither.
    TFiles Managed() const
    {
        TFiles files;
        QDirIterator it(FClient, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QDir(FClient).relativeFilePath(path);
            if (name == "updater.exe" || name == "MainController.exe" || name == "Zuv2Clnt.ini" || name == kLockFile)
                continue;
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            files.insert(name, f.readAll());
        }
        return files;
    }

    // A file an earlier run left, still as it was.
    bool IsLeftover(const QString& name, const QByteArray& content) const
    {
        return FLeftovers.contains(name) && FLeftovers[name] == content;
    }

    static QStringList WorkFiles(const TFiles& files)
    {
        QStringList work;
        for (const QString& name : files.keys())
            for (const QString& suffix : kWorkSuffixes)
                if (name.endsWith(suffix))
                    work << name;
        return work;
    }

    struct TRun {
        QProcess::ExitStatus Status = QProcess::NormalExit;
        int Code = -1;
        QString StdErr;
    };
    TRun RunUpdater(const QStringList& arguments, const QList<QPair<QString, QString>>& extraEnv = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("UPDATER_REGISTRY_DIR", FRoot.File("registry"));
        env.insert("XDG_RUNTIME_DIR", FRoot.File("run"));
        env.insert("XDG_DATA_HOME", FRoot.File("data"));
        env.insert("SAMPLECLIENT_RECORD", FRoot.File("record.txt"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "UPDATER_FAULT_KILL_AT", "UPDATER_FAULT_TRACE", "UPDATER_FAULT_STEPS"})
            env.remove(name);
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        // Output goes to files: the restarted client inherits them and may
        // write after the updater ended.
        const QString errors = FRoot.File("stderr.txt");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(FRoot.Path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(errors);
        process.start(FClient + "/updater.exe", arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus(), process.exitCode(), QString::fromUtf8(FRoot.Read("stderr.txt"))};
    }

    // A normal run: the folder ends as the release, with nothing of the
    // update's own left. The restarted client has written its record.
    void RunToTheEnd(const QStringList& arguments, const QString& context, bool awaitClient)
    {
        QFile::remove(FRoot.File("record.txt"));
        if (!FBlockedFolder.isEmpty())
            QDir(FBlockedFolder).removeRecursively();
        if (FRelay)
            FRoot.Write("client/Zuv2Clnt.ini", IniFor(FServer->Url()).toUtf8());
        const TRun run = RunUpdater(arguments);
        if (FRelay)
            FRoot.Write("client/Zuv2Clnt.ini", FIni.toUtf8());
        EXPECT_EQ(run.Status, QProcess::NormalExit) << context.toStdString();
        EXPECT_EQ(run.Code, startup::ExitSuccess) << context.toStdString() << run.StdErr.toStdString() << BootLog();
        EXPECT_EQ(Managed(), FNew) << context.toStdString();
        EXPECT_TRUE(WorkFiles(Managed()).isEmpty()) << context.toStdString();
        if (awaitClient) {
            EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(FRoot.File("record.txt")); }, 10000))
                << context.toStdString() << FRoot.Read("stderr.txt").toStdString();
        }
    }

    std::string BootLog() const { return FRoot.Read("data/ClientUpdater/ClientLog/ZuvBoot.log").toStdString(); }

    struct TFigures {
        int KillPoints = 0;
        int LostOrMixed = 0;
        int Finished = 0;
        int Undone = 0;
        int PartSteps = 0;
        int RecoveryKillPoints = 0;
    };

    QStringList RecoveryArguments() const { return {"/UPDATEMODE", "/INI:" + FRoot.File("missing.ini")}; }

    struct TRecovered {
        bool Whole = false;
        bool Finished = false;
        bool Undone = false;
    };
    // A start of the updater that ends after its recovery (its ini file is
    // missing), and what it left.
    TRecovered Recover()
    {
        TRecovered result;
        const QString logBefore = QString::fromStdString(BootLog());
        const TRun recovered = RunUpdater(RecoveryArguments());
        EXPECT_EQ(recovered.Code, startup::ExitStartFailed) << recovered.StdErr.toStdString();
        const QString log = QString::fromStdString(BootLog()).mid(logBefore.size());
        result.Finished = log.contains("Interrupted update finished");
        result.Undone = log.contains("Interrupted update undone");
        TFiles after = Managed();
        bool onlyStaged = true;
        // Staged copies stay for the next run to use, a partly fetched one
        // with its resume record.
        const QStringList work = WorkFiles(after);
        for (const QString& name : work) {
            const bool staged = name.endsWith(".~new")
                || (name.endsWith(".~res") && work.contains(name.chopped(5) + ".~new"))
                || IsLeftover(name, after[name]);
            EXPECT_TRUE(staged) << name.toStdString() << " left after the recovery";
            onlyStaged &= staged;
            after.remove(name);
        }
        const bool whole = after == FOld || after == FNew;
        EXPECT_TRUE(whole) << "the folder mixes old and new files";
        result.Whole = whole && onlyStaged;
        return result;
    }

    // Puts the managed files of the client folder back as they were.
    void RestoreClient(const TFiles& files) const
    {
        for (const QString& name : Managed().keys())
            ASSERT_TRUE(QFile::remove(FClient + "/" + name));
        for (auto it = files.begin(); it != files.end(); ++it)
            FRoot.Write("client/" + it.key(), it.value());
        if (files.contains("Same.bpl"))
            SetTime(FClient + "/Same.bpl");
    }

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
            EXPECT_EQ(killed.Code, SIGKILL);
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

    struct TEngine {
        const char* name;
        QStringList arguments;
    };
    std::vector<TEngine> Engines() const
    {
        return {{"share engine", {"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare}},
                {"server engine", {"/UPDATEMODE", "/UPDATEKIND:2"}}};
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
