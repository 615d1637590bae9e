// The fixture of the program tests: updater.exe and the sample client
// (MainController.exe) copied into a client folder in a temporary directory,
// run unattended (offscreen, no display), with their registry, boot log and
// named objects in folders of the test, and a reference application server
// on 127.0.0.1 named by the connection ini file. Main thread only.
#pragma once

#include "platform/FaultPoint.h"
#include "platform/Files.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "startup/StartRoutine.h"
#include "support/FileVersionInfo.h"
#include "update/CommitJournal.h"
#include "update/FileCrc.h"
#include "testkit/DataHome.h"
#include "testkit/AppServerProcess.h"
#include "testkit/LivingChild.h"
#include "testkit/RandomBytes.h"
#include "testkit/SessionEndSender.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/ServerRelay.h"
#include "testkit/SilentServer.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <iostream>

namespace testkit_apps {

constexpr int kExitUpdateFailed = startup::ExitUpdateFailed;
constexpr int kExitStartFailed = startup::ExitStartFailed;
constexpr int kExitNeedsUser = startup::ExitNeedsUser;
constexpr int kExitSessionEnded = startup::ExitSessionEnded;
constexpr int kExitAlreadyRunning = startup::ExitAlreadyRunning;
constexpr int kExitLockFolderUnusable = startup::ExitLockFolderUnusable;

const QString UpdaterMutex = QStringLiteral("Tesmar Soft Mutex: updater");
// The sample client's instance mutex (no "/PREFIX").
const QString ClientInstanceMutex = QStringLiteral("Tesmar Soft Mutex: ClientUpdater_");

template <class Pred> bool WaitFor(Pred pred, int ms) { return testkit::WaitFor(pred, ms, 50); }

class UpdaterProcessTest : public ::testing::Test {
protected:
    testkit::TempDir FRoot;
    const QString FClient = FRoot.File("client");
    const QString FShare = FRoot.File("share folder");
    const QString FRecord = FRoot.File("record.txt");
    // The test's own look at the registry and the named objects of the
    // children.
    const testkit::TScopedRegistry FRegistry;
    testkit::TScopedEnv FRuntimeEnv{"XDG_RUNTIME_DIR", FRoot.File("run").toUtf8()};
    QByteArray FUpdaterBytes;
    // When set, the file the sample clients that stay record their
    // activations in (SampleClient.h).
    QString FActivations;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(FClient));
        ASSERT_TRUE(QDir().mkpath(FShare));
        ASSERT_TRUE(QDir().mkpath(FRoot.File("run")));
        ASSERT_TRUE(QFile::setPermissions(FRoot.File("run"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_UPDATER_PATH), FClient + "/updater.exe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_SAMPLECLIENT_PATH), FClient + "/MainController.exe"));
        FUpdaterBytes = FRoot.Read("client/updater.exe");
        ASSERT_FALSE(FUpdaterBytes.isEmpty());
        FServer = std::make_unique<testkit::AppServerProcess>(QStringLiteral(UPDATER_APPSERVER_PATH),
                                                              QStringList{"--release", FShare});
        ASSERT_TRUE(FServer->Started());
        FRoot.Write("client/Zuv2Clnt.ini",
                    ("[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" + FServer->Url() + "\r\n").toUtf8());
    }

    void TearDown() override
    {
        // No child outlives the test: an updater still running holds its
        // mutex; end it.
        WaitFor([] { return !platform::TNamedMutex::IsHeld(UpdaterMutex); }, 30000);
    }

    // The registry root the client's programs use: versioned by the main
    // executable's version resource where it carries one (the Windows build).
    QString ClientRegRoot() const
    {
        support::TFileVersionInfo info;
        info.Init(FClient + "/MainController.exe");
        platform::TVSFixedFileInfo fixed;
        if (!info.GetFixedInfo(fixed))
            return QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\");
        return QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\%1.%2\\")
            .arg(fixed.dwFileVersionMS >> 16)
            .arg(fixed.dwFileVersionMS & 0xFFFFu);
    }

    void SetUpdaterParams(int kind, const QString& exPathes) const
    {
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ClientRegRoot() + "Updater", true));
        reg.WriteInteger("UpdateKind", kind);
        reg.WriteString("ExPathes", exPathes);
    }

    // A share folder holding a copy of the client: a new library, a newer
    // main executable, and an updater of its own, which no controller run
    // may install.
    void FillShare()
    {
        FRoot.Write("share folder/servintf.dll", "interface library");
        FRoot.Write("share folder/Core.bpl", "new core, longer");
        FRoot.Write("share folder/Extra.bpl", "extra control");
        FRoot.Write("share folder/updater.exe", "the share's updater");
        QFile::remove(FShare + "/MainController.exe");
        ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_SAMPLECLIENT_PATH), FShare + "/MainController.exe"));
        FRoot.Write("client/Core.bpl", "old core");
        FRoot.Write("client/Old.bpl", "gone from the share");
    }

    QProcessEnvironment ChildEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The registry of the test (TScopedRegistry's variables) comes with
        // the system environment.
        env.insert("XDG_RUNTIME_DIR", FRoot.File("run"));
        env.insert(QString::fromLatin1(testkit::kDataHomeVariable), FRoot.File("data"));
        env.insert("SAMPLECLIENT_RECORD", FRecord);
        if (!FActivations.isEmpty())
            env.insert("SAMPLECLIENT_ACTIVATIONS", FActivations);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    void Start(QProcess& process, const QString& program, const QStringList& arguments) const
    {
        process.setProcessEnvironment(ChildEnvironment());
        process.setWorkingDirectory(FRoot.Path());
        process.start(FClient + "/" + program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    struct TResult {
        int ExitCode = -1;
        QString StdErr;
    };
    // Runs the updater to its end, which comes as `ends` says (a kill by a
    // fault point is a crash), within `finishMs`. extra: variables added to
    // (or changed in) the children's environment; removed: variables taken
    // out of it.
    TResult RunUpdater(const QStringList& arguments, const QProcessEnvironment& extra = {},
                       const QStringList& removed = {}, QProcess::ExitStatus ends = QProcess::NormalExit,
                       int finishMs = 60000) const
    {
        QProcess process;
        QProcessEnvironment env = ChildEnvironment();
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        for (const QString& key : removed)
            env.remove(key);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(FRoot.Path());
        process.start(FClient + "/updater.exe", arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        EXPECT_TRUE(process.waitForFinished(finishMs));
        EXPECT_EQ(process.exitStatus(), ends);
        // Standard error is in text mode on Windows: each "\n" comes as "\r\n".
        return {process.exitCode(),
                QString::fromUtf8(process.readAllStandardError()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))};
    }

    QString BootLog() const { return QString::fromUtf8(FRoot.Read("data/ClientUpdater/ClientLog/ZuvBoot.log")); }

    // The arguments the client was restarted with, once it wrote them.
    QStringList WaitForRestart() const
    {
        if (!WaitFor([&] { return QFileInfo::exists(FRecord); }, 60000))
            return {};
        WaitFor([] { return !platform::TNamedMutex::IsHeld(UpdaterMutex); }, 30000);
        QString text = QString::fromUtf8(FRoot.Read("record.txt"));
        return text.split(u'\n', Qt::SkipEmptyParts);
    }

    // A root process (a child that lives for a minute) and an updater in update mode
    // from the share folder waiting for it; the root is killed when the
    // object goes.
    struct TWaitingUpdater {
        QProcess Root;
        QProcess Updater;
        QStringList Arguments;
        ~TWaitingUpdater()
        {
            Root.kill();
            Root.waitForFinished(5000);
        }
    };
    void StartWaitingUpdater(TWaitingUpdater& run)
    {
        FillShare();
        SetUpdaterParams(4, QString());
        testkit::StartLivingChild(run.Root, 60000);
        ASSERT_TRUE(run.Root.waitForStarted(10000));
        run.Arguments = {"/UPDATEMODE", "/ROOTPROCESS:" + QString::number(run.Root.processId()), "/UPDATEKIND:4",
                         "/UPDATESHAREPATH:" + FShare};
        Start(run.Updater, "updater.exe", run.Arguments);
        ASSERT_TRUE(WaitFor([&] { return BootLog().contains("Controller stopping..."); }, 30000))
            << BootLog().toStdString();
    }

    // Sample clients that stay (FActivations made for them) for the
    // object's life: they end once the file goes, and the object waits for
    // the client's instance mutex to be free.
    struct TStayingClients {
        QString File;
        explicit TStayingClients(const QString& file) : File(file) { QFile(file).open(QIODevice::WriteOnly); }
        ~TStayingClients() { End(); }
        void End() const
        {
            QFile::remove(File);
            WaitFor([] { return !platform::TNamedMutex::IsHeld(ClientInstanceMutex); }, 30000);
        }
        int Activations() const
        {
            QFile file(File);
            return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("ACTIVATED\n")) : 0;
        }
    };

    std::unique_ptr<testkit::AppServerProcess> FServer;
};

} // namespace testkit_apps
