// Power cuts during an update. A kill leaves the page cache to the system,
// which writes it out; a power cut loses whatever was not flushed. Here the
// real updater.exe runs once with its file operations recorded
// (UPDATER_FS_RECORD); from that record and the client folder as it was
// before, every state a power cut may leave on a file system that keeps
// only what was flushed is built (testkit/CrashStates.h), each distinct one
// is put in a client folder, and the updater runs on it twice: the next
// start, which recovers and stops (its ini file is missing), and then a
// normal update. After the first, every client file is whole (the folder is
// all old or all new, staged copies aside) and no journal is left; after the
// second the folder is the release with nothing of the update's own left.
// Both engines, over an update that replaces, adds and deletes, with a
// moved-aside copy left by an earlier run. A run with the commit's flush of
// the staged files skipped (UPDATER_FAULT_SKIP_FLUSH) shows the explorer
// finds what that flush prevents. Needs a build with live fault points.
//
// Linux only (suite PowerCutLinuxOnlyTest): the record is written by the
// Linux file layer, and the states are those of a Linux file system (what
// fsync, syncfs and rename keep); Windows' file layer writes no record.
#include "UpdateRunFixture.h"
#include "testkit/CrashStates.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

using namespace apptest;
using testkit::TCrashState;

// At most this many crash states are built per run; the distinct ones among
// them are run.
constexpr int kMaxExplored = 4000;

class PowerCutLinuxOnlyTest : public TUpdateRunFixture {
protected:
    // What the test itself puts in the client folder, apart from the
    // update's files: the programs, the ini file; and the updater's lock.
    static bool IsSetup(const QString& name)
    {
        return name == "updater.exe" || name == "MainController.exe" || name == "Zuv2Clnt.ini" || name == kLockFile;
    }

    // The client folder as a crash state: the update's files with their
    // times, and the folders below it.
    TCrashState ClientState() const
    {
        TCrashState state;
        QDirIterator it(FClient, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QDir(FClient).relativeFilePath(path);
            if (it.fileInfo().isDir()) {
                state.Folders.insert(name);
                continue;
            }
            if (IsSetup(name))
                continue;
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            state.Files[name] = {f.readAll(), it.fileInfo().lastModified().toMSecsSinceEpoch()};
        }
        return state;
    }

    // A client folder holding the programs, the ini file and the state.
    void Materialise(const TCrashState& state) const
    {
        BareClient();
        ASSERT_TRUE(testkit::MaterialiseCrashState(state, FClient));
    }

    // The next start after the cut: it recovers and stops. Empty when the
    // folder is then whole (all old or all new, apart from staged copies,
    // resume records and moved-aside copies) with no journal left; else why
    // not.
    QString RecoverQuietly()
    {
        const TRun run = RunUpdater(RecoveryArguments());
        if (run.Status != QProcess::NormalExit || run.Code != startup::ExitStartFailed)
            return QStringLiteral("the recovering start ended with %1: %2").arg(run.Code).arg(run.StdErr);
        TFiles after = Managed();
        QStringList journals;
        for (const QString& name : WorkFiles(after)) {
            if (name.endsWith(".~jnl"))
                journals << name;
            after.remove(name);
        }
        if (after != FOld && after != FNew)
            return QStringLiteral("the folder mixes old and new files or holds a broken one: ")
                + QStringList(Differences(after)).join(QStringLiteral(", "));
        if (!journals.isEmpty())
            return QStringLiteral("journal left after the recovery: ") + journals.join(u' ');
        return {};
    }

    // The names whose content is neither the old nor the new one.
    QStringList Differences(const TFiles& files) const
    {
        QStringList names;
        for (auto it = files.begin(); it != files.end(); ++it)
            if (FOld.value(it.key(), "\x01") != it.value() && FNew.value(it.key(), "\x01") != it.value())
                names << it.key() + QStringLiteral(" (%1 bytes)").arg(it.value().size());
        for (const TFiles& version : {FOld, FNew})
            for (auto it = version.begin(); it != version.end(); ++it)
                if (!files.contains(it.key()) && !names.contains(it.key() + " missing"))
                    names << it.key() + " missing";
        return names;
    }

    // A normal update after the recovery. Empty when the folder ends as the
    // release with nothing of the update's own; else why not.
    QString UpdateQuietly(const QStringList& arguments)
    {
        const TRun run = RunUpdater(arguments);
        if (run.Status != QProcess::NormalExit || run.Code != startup::ExitSuccess)
            return QStringLiteral("the normal run ended with %1: %2").arg(run.Code).arg(run.StdErr);
        const TFiles after = Managed();
        if (!WorkFiles(after).isEmpty())
            return QStringLiteral("left after the normal run: ") + WorkFiles(after).join(u' ');
        if (after != FNew)
            return QStringLiteral("the normal run did not bring the release: ")
                + QStringList(Differences(after)).join(QStringLiteral(", "));
        return {};
    }

    struct TFigures {
        int Explored = 0;
        int Distinct = 0;
        int Bad = 0;
        int NormalRuns = 0;
        bool Capped = false;
        double Seconds = 0;
    };

    // One run recorded (with the flushes `skipFlush` names left out), every
    // distinct power-cut state of it run twice and judged. Bad states are
    // reported when `reportBad`.
    TFigures Explore(const TEngine& engine, const QString& skipFlush, bool reportBad)
    {
        QElapsedTimer clock;
        clock.start();
        TFigures figures;
        FreshClient();
        const TCrashState before = ClientState();
        const QString record = FRoot.File("fs-record.txt");
        QFile::remove(record);
        QList<QPair<QString, QString>> env{{"UPDATER_FS_RECORD", record}};
        if (!skipFlush.isEmpty())
            env.append({"UPDATER_FAULT_SKIP_FLUSH", skipFlush});
        const TRun recorded = RunUpdater(engine.arguments, env);
        EXPECT_EQ(recorded.Code, startup::ExitSuccess) << recorded.StdErr.toStdString() << BootLog();
        EXPECT_EQ(Managed(), FNew);
        const auto ops = testkit::ParseFileOpRecord(FRoot.Read("fs-record.txt"), QFileInfo(FClient).canonicalFilePath());
        EXPECT_TRUE(ops.has_value()) << "the record cannot be read";
        if (!ops)
            return figures;
        EXPECT_GT(ops->size(), 20u) << "the record holds the update's operations";

        const testkit::TCrashStates states = testkit::ExploreCrashStates(before, *ops, kMaxExplored);
        figures.Explored = states.Explored;
        figures.Distinct = int(states.Distinct.size());
        figures.Capped = states.Capped;
        std::map<QByteArray, QString> afterRecovery; // state after the recovery -> verdict of the normal run
        for (size_t i = 0; i < states.Distinct.size(); ++i) {
            Materialise(states.Distinct[i]);
            QString verdict = RecoverQuietly();
            if (verdict.isEmpty()) {
                // Folders alike but for the times of files written during
                // the test end alike.
                TCrashState recovered = ClientState();
                for (auto& [name, file] : recovered.Files)
                    file.TimeUtcMs.reset();
                const QByteArray key = recovered.Key();
                const auto known = afterRecovery.find(key);
                if (known != afterRecovery.end()) {
                    verdict = known->second;
                } else {
                    verdict = UpdateQuietly(engine.arguments);
                    ++figures.NormalRuns;
                    afterRecovery.emplace(key, verdict);
                }
            }
            if (!verdict.isEmpty()) {
                ++figures.Bad;
                if (reportBad)
                    ADD_FAILURE() << states.How[i].toStdString() << "\n  -> " << verdict.toStdString();
            }
        }
        figures.Seconds = double(clock.elapsed()) / 1000;
        return figures;
    }

    void Print(const char* what, const char* engine, const TFigures& f) const
    {
        std::printf("[ crash    ] power cut, %s%s: %d states explored (%d distinct%s), %d bad; %d normal runs, "
                    "%.1f s\n",
                    what, engine, f.Explored, f.Distinct, f.Capped ? ", capped" : "", f.Bad, f.NormalRuns,
                    f.Seconds);
    }

    // The numbers (counted over every flush of a run, as
    // UPDATER_FAULT_SKIP_FLUSH counts them) of the commit's flushes between
    // the journal that says "commit" and the one that says "done": those
    // that make the staged files durable before the commit stands.
    QStringList CommitFlushes(const TEngine& engine)
    {
        FreshClient();
        const QString record = FRoot.File("fs-record.txt");
        QFile::remove(record);
        const TRun recorded = RunUpdater(engine.arguments, {{"UPDATER_FS_RECORD", record}});
        EXPECT_EQ(recorded.Code, startup::ExitSuccess);
        QStringList flushes;
        int flush = 0;
        bool inCommit = false;
        for (const QByteArray& line : FRoot.Read("fs-record.txt").split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "fsync" || f[0] == "syncdir" || f[0] == "syncfs") {
                ++flush;
                if (inCommit && f[0] == "syncfs")
                    flushes << QString::number(flush);
            } else if (f[0] == "write" && f.size() == 4 && f[1].endsWith(".~jnl")) {
                const QByteArray text = QByteArray::fromBase64(f[3]);
                if (text.contains("\nstate commit\n"))
                    inCommit = true;
                else if (text.contains("\nstate done\n"))
                    inCommit = false;
            }
        }
        return flushes;
    }
};

TEST_F(PowerCutLinuxOnlyTest, CutAtAnyPointOfTheShareEngineTheUpdateIsFinishedOrUndone)
{
    UseLibLeftover();
    const TFigures figures = Explore(Engines()[0], {}, true);
    Print("leftover LIB\\X.bpl.~del, ", Engines()[0].name, figures);
    EXPECT_GT(figures.Distinct, 10);
    EXPECT_EQ(figures.Bad, 0);
}

TEST_F(PowerCutLinuxOnlyTest, CutAtAnyPointOfTheServerEngineTheUpdateIsFinishedOrUndone)
{
    UseLibLeftover();
    const TFigures figures = Explore(Engines()[1], {}, true);
    Print("leftover LIB\\X.bpl.~del, ", Engines()[1].name, figures);
    EXPECT_GT(figures.Distinct, 10);
    EXPECT_EQ(figures.Bad, 0);
}

// Without the flush that makes the staged files durable before "done", a
// cut can leave "done" on disk with a target whose content never got
// there: the next start finishes the commit and deletes the old copy. The
// explorer must find such a state.
TEST_F(PowerCutLinuxOnlyTest, WithoutTheCommitFlushTheExplorerFindsBadStates)
{
    const TEngine engine = Engines()[1];
    const QStringList flushes = CommitFlushes(engine);
    ASSERT_FALSE(flushes.isEmpty()) << "the commit flushes the staged files before it stands";
    const TFigures figures = Explore(engine, flushes.join(u','), false);
    Print("commit flush skipped, ", engine.name, figures);
    EXPECT_GT(figures.Bad, 0);
}

} // namespace
