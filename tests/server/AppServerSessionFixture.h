// A reference application server with a small published release, and a
// session initialised for it: the common ground of the session, task, job
// and result tests. The server runs as a real process on 127.0.0.1.
#pragma once

#include "server/NServer.h"
#include "server/NServerTask.h"
#include "support/HashPassword.h"
#include "support/IniFile.h"
#include "testkit/AppServerProcess.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace servertest {

class AppServerSession : public ::testing::Test {
protected:
    // Files published: MAINCONTROLLER.EXE and `parts` .BPL files, so a
    // comparison has parts + 1 steps.
    void PublishRelease(int parts = 0)
    {
        Release.Write(QStringLiteral("MAINCONTROLLER.EXE"), "main");
        for (int i = 0; i < parts; ++i)
            Release.Write(QStringLiteral("PART%1.BPL").arg(i), QByteArray(64, char('a' + i % 26)));
    }

    // Starts the server with the release and the extra settings (ini text);
    // `port` 0 picks a free one.
    void StartServer(const QString& settings = {}, int port = 0)
    {
        Config.Write(QStringLiteral("server.ini"), settings.toUtf8());
        Server.reset();
        Server.emplace(QStringLiteral(UPDATER_APPSERVER_PATH),
                       QStringList{QStringLiteral("--config"), Config.File(QStringLiteral("server.ini")),
                                   QStringLiteral("--release"), Release.Path()},
                       port);
        ASSERT_TRUE(Server->Started());
    }

    // The connection settings for the running server (extra HTTP lines may
    // be added, e.g. a library or certificates).
    support::TMemIniFile ClientIni(const QString& url = {}, const QString& httpLines = {}) const
    {
        return support::TMemIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=")
                                              + (url.isEmpty() ? Server->Url() : url) + u'\n' + httpLines);
    }

    void InitSession(const QString& url = {}, const QString& httpLines = {})
    {
        const support::TMemIniFile ini = ClientIni(url, httpLines);
        Session.Init(&ini);
    }

    static QString UserLine(const QString& name, const QString& password)
    {
        return name + u'=' + support::HashPassword(password) + u'\n';
    }

    // A comparison of `clientFiles` client files (one job step each), for
    // the resource when one is named.
    server::INServerTaskPtr CompareTask(int clientFiles, const QString& resource = {})
    {
        server::INServerTaskPtr task = server::GetNServerTaskIntf(&Session, 1, QStringLiteral("clientupdate"),
                                                                  QStringLiteral("compare_files"));
        const support::XmlNode resources = task->GetDoc().AppendElement(QStringLiteral("RESOURCE"));
        if (!resource.isEmpty())
            resources.AppendElement(QStringLiteral("RESOURCE")).SetAttribute(QStringLiteral("NAME"), resource);
        const support::XmlNode files = task->GetDoc().AppendElement(QStringLiteral("FILE"));
        for (int i = 0; i < clientFiles; ++i) {
            const support::XmlNode file = files.AppendElement(QStringLiteral("FILE"));
            file.SetAttribute(QStringLiteral("NAME"), QStringLiteral("CLIENT%1.BPL").arg(i));
            file.SetAttribute(QStringLiteral("SIZE"), QStringLiteral("1"));
        }
        return task;
    }

    testkit::TempBootLog BootLog; // first in, last out: the session logs as it goes
    testkit::TempDir Release;
    testkit::TempDir Config;
    std::optional<testkit::AppServerProcess> Server;
    server::TNServer Session;
};

} // namespace servertest
