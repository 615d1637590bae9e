// The update parameters published by the real reference server, read on the
// global session and applied to the updater's parameters.
#include "update/PublishedParams.h"

#include "platform/PlatformErrors.h"
#include "settings/UpdaterParams.h"
#include "testkit/AppServerProcess.h"
#include "testkit/QtPrinters.h"
#include "testkit/TempDir.h"
#include "testkit/TempUpdaterParams.h"
#include "server/NServer.h"
#include "support/IniFile.h"
#include "update/UpdateEngine.h"

#include <gtest/gtest.h>

using namespace update;

// The loop runs once with publish_updater_params set to 0 and once with it set to 1, and both runs
// expect the same seven values, so each item has to arrive whatever that flag says.
TEST(PublishedParams, EveryPublishedItemReachesTheParameters)
{
    testkit::TempDir release, config;
    release.Write("MAINCONTROLLER.EXE", "main");
    // The description mixes a CRLF and a bare LF, and ResData is expected with CRLF throughout, so
    // line ends are evened out somewhere on the way from the server to the parameters.
    config.Write("resources.xml", "<RESOURCELIST CAPTION=\"x\">\r\n<RESOURCE/>\n</RESOURCELIST>");
    // Nothing connects to this URL; the test only checks that ConnectionIni holds this file's text
    // byte for byte.
    config.Write("update.ini", "[HTTP]\nURL=http://127.0.0.1:1/\n");
    for (const bool updaterParams : {false, true}) {
        SCOPED_TRACE(updaterParams);
        config.Write("server.ini",
                     "[release]\nfolder=" + release.Path().toUtf8()
                         + "\nresource_description=" + config.File("resources.xml").toUtf8()
                         + "\nupdate_type_default=1\nshare_folder=\\\\srv\\share\n"
                           "pathes_list=\\\\a\\b;\\\\c\\d\nupdate_server_ini="
                         + config.File("update.ini").toUtf8()
                         + "\npublish_updater_params=" + (updaterParams ? "1" : "0") + "\n");
        testkit::AppServerProcess server(QStringLiteral(UPDATER_APPSERVER_PATH),
                                         {"--config", config.File("server.ini")});
        ASSERT_TRUE(server.Started());
        const auto ini = support::TMemIniFile::FromText("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + server.Url()
                                                        + "\n");
        server::TNServer session;
        session.Init(&ini);
        session.OpenNoBody();
        server::SetGlobalSession(&session);
        // Restore is declared after session, so it is destroyed first: the global pointer is
        // cleared before the session it points at goes away, and this also happens when an ASSERT
        // leaves the iteration early.
        struct Restore {
            ~Restore() { server::SetGlobalSession(nullptr); }
        } restore;
        testkit::TempUpdaterParams scope;
        settings::TUpdaterParams& params = *scope;
        // This checks the starting value. Fresh parameters have kind 3, so reading 1 afterwards
        // shows that update_type_default was applied.
        ASSERT_EQ(params.UpdateKind(), 3);
        TUpdateEngine::LoadParamsFromServer();
        EXPECT_EQ(params.ResData(), "<RESOURCELIST CAPTION=\"x\">\r\n<RESOURCE/>\r\n</RESOURCELIST>");
        EXPECT_EQ(params.ServerUpdateKind(), 1);
        EXPECT_TRUE(params.isTakedServer());
        EXPECT_EQ(params.UpdateKind(), 1);
        EXPECT_EQ(params.Path(), "\\\\srv\\share");
        EXPECT_EQ(params.ExPathes(), "\\\\a\\b;\\\\c\\d");
        EXPECT_EQ(params.ConnectionIni(), "[HTTP]\nURL=http://127.0.0.1:1/\n");
    }
}

TEST(PublishedParams, TheUpdaterParamsIniWinsAndEmptyItemsChangeNothing)
{
    testkit::TempUpdaterParams scope;
    settings::TUpdaterParams& params = *scope;
    params.SetPath("kept");
    const QString resData = params.ResData();
    // The escaped client_updater_params carries its own <ini> ("[B]"), and that value beats the
    // update_server_ini attribute ("[A]"). The empty share folder and the empty description leave
    // Path and ResData as they were, and isTakedServer stays false.
    ApplyPublishedParams("<CLIENTUPDATE client_share_folder=\"\" update_server_ini=\"[A]\" "
                         "client_resource_description=\"\"><client_updater_params>&lt;P&gt;&lt;ini&gt;[B]&lt;/ini&gt;"
                         "&lt;/P&gt;</client_updater_params></CLIENTUPDATE>",
                         params);
    EXPECT_EQ(params.ConnectionIni(), "[B]");
    EXPECT_EQ(params.Path(), "kept");
    EXPECT_EQ(params.ResData(), resData);
    EXPECT_FALSE(params.isTakedServer());
    // An empty <ini/> inside the updater parameters does not count as a value, so the attribute's
    // "[A]" is taken this time.
    ApplyPublishedParams(
        "<CLIENTUPDATE update_server_ini=\"[A]\"><client_updater_params>&lt;P&gt;&lt;ini/&gt;&lt;/P&gt;"
        "</client_updater_params></CLIENTUPDATE>",
        params);
    EXPECT_EQ(params.ConnectionIni(), "[A]");
    // A kind that is not a number ("x") raises EConvertError, and afterwards isTakedServer is
    // still false.
    EXPECT_THROW(
        ApplyPublishedParams("<CLIENTUPDATE client_share_folder=\"new\" client_update_type_default=\"x\"/>", params),
        errors::EConvertError);
    EXPECT_FALSE(params.isTakedServer());
    EXPECT_THROW(ApplyPublishedParams("not xml", params), errors::Exception);
}
