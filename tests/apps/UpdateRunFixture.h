// The real updater.exe run on a client folder, for the tests that break
// its runs (kills, power cuts): a release on the reference server and in a
// share, a client folder with the old version, the runs themselves (a
// normal one, and the next start that only recovers because its ini file is
// missing) and what they leave. The fixture owns a temporary root with the
// client, the release, the registry and the runtime folder; the server runs
// as long as the test. Needs a build with live fault points
// (UPDATER_FAULT_POINTS); without them every test is skipped.
#pragma once

#include "platform/FaultPoint.h"
#include "platform/NamedMutex.h"
#include "startup/StartRoutine.h"
#include "testkit/DataHome.h"
#include "testkit/AppServerProcess.h"
#include "testkit/ChildRun.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace apptest {

using TFiles = QMap<QString, QByteArray>;

inline const QString UpdaterMutex = QStringLiteral("Tesmar Soft Mutex: updater");


inline QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

// The files an update manages (the client resource's masks), old and new.
inline const TFiles kOld{{"Core.bpl", "old core"},
                  {"Big.bpl", Pattern(9000, 'a')},
                  {"Old.bpl", "gone from the release"},
                  {"Same.bpl", "unchanged"}};
inline const TFiles kNew{{"Core.bpl", "new core, longer"},
                  {"Big.bpl", Pattern(11000, 'q')},
                  {"Extra.bpl", "a new package"},
                  {"Same.bpl", "unchanged"}};
// Every name an update may create in the client folder for its own work.
inline const QStringList kWorkSuffixes{".~new", ".~del", ".~jnl", ".~res"};
// The lock every updater holds on the client folder: it stays there.
inline const QString kLockFile = QStringLiteral("update.~lck");

// A client folder with a moved-aside copy of LIB\X.bpl that an earlier run
// could not delete, under resources whose mask LIB\* takes it too.
inline const TFiles kLibLeftover{{"LIB/X.bpl.~del", "left by an earlier run"}};
inline const QByteArray kLibDescription = R"(<RESOURCELIST CAPTION="x"><RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="MAINCONTROLLER.EXE"/><ITEM PATH="*.BPL"/>
    <ITEM PATH="LIB\*"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)";

inline TFiles Plus(TFiles files, const TFiles& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        files.insert(it.key(), it.value());
    return files;
}

class TUpdateRunFixture : public ::testing::Test {
protected:
    testkit::TempDir FRoot;
    const QString FClient = FRoot.File("client");
    const QString FTemplate = FRoot.File("template");
    const QString FShare = FRoot.File("release");
    const testkit::TScopedRegistry FRegistry;
    testkit::TScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRoot.File("run").toUtf8()};
    std::unique_ptr<testkit::AppServerProcess> FServer;
    QString FIni;
    // The release as this test has it: the old and the new managed files
    // and what an earlier run left in the client folder (judged apart).
    TFiles FOld = kOld;
    TFiles FNew = kNew;
    TFiles FLeftovers;
    QString FBlockedFolder; // made by a failing run; gone before the next normal run
    QString FNormalRunIni; // when set, the ini file a normal run is given instead of FIni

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

    void TearDown() override
    {
        testkit::WaitFor([] { return !platform::TNamedMutex::IsHeld(UpdaterMutex); }, 30000);
    }

    static void SetTime(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    }

    // A client folder with the programs and the ini file only. The programs
    // are hard links to one copy (the update never writes them).
    void BareClient() const
    {
        // The client a run started last may still be running: on Windows its
        // program cannot be deleted until it ends.
        ASSERT_TRUE(testkit::WaitFor([&] { return QDir(FClient).removeRecursively(); }, 60000)) << "client folder";
        ASSERT_TRUE(QDir().mkpath(FClient));
        for (const char* program : {"updater.exe", "MainController.exe"}) {
            std::error_code error;
            std::filesystem::create_hard_link(QFile::encodeName(FTemplate + "/" + program).toStdString(),
                                              QFile::encodeName(FClient + "/" + program).toStdString(), error);
            ASSERT_FALSE(error) << program << ": " << error.message();
        }
        FRoot.Write("client/Zuv2Clnt.ini", FIni.toUtf8());
    }

    // A fresh client folder with the old version.
    void FreshClient() const
    {
        BareClient();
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
        // The registry of the test (TScopedRegistry's variables) comes with
        // the system environment.
        env.insert("XDG_RUNTIME_DIR", FRoot.File("run"));
        env.insert(QString::fromLatin1(testkit::kDataHomeVariable), FRoot.File("data"));
        env.insert("SAMPLECLIENT_RECORD", FRoot.File("record.txt"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "UPDATER_FAULT_KILL_AT", "UPDATER_FAULT_TRACE", "UPDATER_FAULT_STEPS"})
            env.remove(name);
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        // Standard error goes to a file: the restarted client inherits it
        // and may write after the updater ended.
        const testkit::TChildRun run = testkit::RunChild(FClient + "/updater.exe", arguments, env, FRoot.Path(),
                                                         FRoot.File("stderr.txt"), 60000);
        EXPECT_TRUE(run.Started);
        EXPECT_TRUE(run.Finished);
        return {run.Crashed ? QProcess::CrashExit : QProcess::NormalExit, run.Code,
                QString::fromUtf8(FRoot.Read("stderr.txt"))};
    }

    // A normal run: the folder ends as the release, with nothing of the
    // update's own left. The restarted client has written its record.
    void RunToTheEnd(const QStringList& arguments, const QString& context, bool awaitClient)
    {
        QFile::remove(FRoot.File("record.txt"));
        if (!FBlockedFolder.isEmpty())
            QDir(FBlockedFolder).removeRecursively();
        if (!FNormalRunIni.isEmpty())
            FRoot.Write("client/Zuv2Clnt.ini", FNormalRunIni.toUtf8());
        const TRun run = RunUpdater(arguments);
        if (!FNormalRunIni.isEmpty())
            FRoot.Write("client/Zuv2Clnt.ini", FIni.toUtf8());
        EXPECT_EQ(run.Status, QProcess::NormalExit) << context.toStdString();
        EXPECT_EQ(run.Code, startup::ExitSuccess) << context.toStdString() << run.StdErr.toStdString() << BootLog();
        EXPECT_EQ(Managed(), FNew) << context.toStdString();
        EXPECT_TRUE(WorkFiles(Managed()).isEmpty()) << context.toStdString();
        if (awaitClient) {
            EXPECT_TRUE(testkit::WaitFor([&] { return QFileInfo::exists(FRoot.File("record.txt")); }, 10000))
                << context.toStdString() << FRoot.Read("stderr.txt").toStdString();
        }
    }

    std::string BootLog() const { return FRoot.Read("data/ClientUpdater/ClientLog/ZuvBoot.log").toStdString(); }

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

    struct TEngine {
        const char* name;
        QStringList arguments;
    };
    std::vector<TEngine> Engines() const
    {
        return {{"share engine", {"/UPDATEMODE", "/UPDATEKIND:4", "/UPDATESHAREPATH:" + FShare}},
                {"server engine", {"/UPDATEMODE", "/UPDATEKIND:2"}}};
    }
};

} // namespace apptest
