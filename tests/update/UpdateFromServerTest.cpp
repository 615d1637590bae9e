// The server update engine against the real reference application server
// (apps/appserver) on 127.0.0.1, and against a hostile server of our own.
#include "update/UpdateFromServer.h"

#include "errors/ENError.h"
#include "server/NServer.h"
#include "server/StallLimit.h"
#include "support/IniFile.h"
#include "platform/FileCreationMask_linux.h"
#include "platform/Files.h"
#include "support/Compression.h"
#include "support/Crc32.h"
#include "support/ProcessSettings.h"
#include "support/XmlUtils.h"
#include "testkit/ScopedGlobalSession.h"
#include "testkit/FolderSnapshot.h"
#include "testkit/AppServerProcess.h"
#include "testkit/FileModes.h"
#include "testkit/HostileNames.h"
#include "testkit/Links.h"
#include "testkit/LoopbackHttpServer.h"
#include "testkit/QtPrinters.h"
#include "testkit/RecordingProgressWindow.h"
#include "testkit/ScopedStallLimit.h"
#include "testkit/TempDir.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempUpdaterParams.h"
#include "update/FileInfo.h"
#include "update/IsoDateTime.h"
#include "update/UpdaterTransaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace update;

namespace {

// The SUB\DEEP\*.* mask takes every name in that folder, staging leftovers included. The tests
// below about leftovers depend on this.
const char* kDescription = R"(<RESOURCELIST CAPTION="x"><RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="MAINCONTROLLER.EXE"/><ITEM PATH="*.BPL"/>
    <ITEM PATH="SERVINTF.DLL"/><ITEM PATH="SUB\*.OCX"/><ITEM PATH="SUB\DEEP\*.*"/><ITEM PATH="*.sh"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)";

// Each byte is a letter from a 26-step cycle of stride 7. The i/1000 term shifts that cycle by one
// every thousand bytes; at i = 1000, for example, the value is (7000 + 1) % 26. So the content is
// not a plain repetition.
QByteArray Pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char('a' + (i * 7 + i / 1000) % 26);
    return b;
}

using testkit::FileContents;

// Only .~new and .~res names are dropped; a .~del left in the folder still shows in the
// comparison.
std::map<QString, QByteArray> WithoutStaged(std::map<QString, QByteArray> files)
{
    std::erase_if(files, [](const auto& kv) { return kv.first.endsWith(".~new") || kv.first.endsWith(".~res"); });
    return files;
}

using testkit::LinkCount;

uint32_t Mode(const QString& path)
{
    return testkit::FileMode(path);
}

// The engine, its exchanges on the global session recorded by action;
// `BeforeRun` sees each request first.
class TRecordingEngine : public TUpdateFromServer {
public:
    explicit TRecordingEngine(const QString& clientFolder)
        : TUpdateFromServer(QString::fromUtf8(kDescription), clientFolder)
    {}
    // Each request is recorded before BeforeRun sees it, so a request that BeforeRun stops by
    // throwing or by killing the server is still counted.
    support::XmlNode ExecTask(const QString& text) override
    {
        Requests << text;
        if (BeforeRun)
            BeforeRun(text);
        return TUpdateFromServer::ExecTask(text);
    }
    // Matches the literal attribute text action="name" in each recorded request.
    int Count(const QString& action) const
    {
        return int(Requests.filter(QStringLiteral("action=\"%1\"").arg(action)).size());
    }

    QStringList Requests;
    std::function<void(const QString&)> BeforeRun;
};

class ServerUpdate : public ::testing::Test {
protected:
    // Progress windows are allowed so that the recording windows receive them, and progress is the
    // shared log they write to. lib.bpl gets a write time with 123 ms, which the even-second check
    // relies on.
    void SetUp() override
    {
        progress = FWindows.Log;
        support::SetProgressWindowsAllowed(true);
        Release.Write("MAINCONTROLLER.EXE",
                      "\x7f"
                      "ELF main v2");
        Release.Write("lib.bpl", "same library");
        Release.Write("SUB/big.ocx", Pattern(250000));
        Release.Write("SUB/DEEP/empty.ocx", "");
        Release.Write("servintf.dll", "interface v2");
        Release.Write("run.sh", "#!/bin/sh\necho\n");
        platform::SetLastWriteTime(Release.File("lib.bpl"),
                                   DateTimeToLocalMs(support::DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 123)));
        Config.Write("resources.xml", kDescription);
        // list_cache_ms=0 sets the server's list cache to zero. The tests that change Release
        // between runs rely on this setting.
        Config.Write("server.ini",
                     "[release]\nfolder=" + Release.Path().toUtf8()
                         + "\nresource_description=" + Config.File("resources.xml").toUtf8() + "\nlist_cache_ms=0\n");
    }
    void TearDown() override { support::SetProgressWindowsAllowed(false); }
    std::unique_ptr<testkit::AppServerProcess> Start()
    {
        auto p = std::make_unique<testkit::AppServerProcess>(QStringLiteral(UPDATER_APPSERVER_PATH),
                                                             QStringList{"--config", Config.File("server.ini")});
        EXPECT_TRUE(p->Started());
        return p;
    }
    // The old scoped session is released before the new one is made, so that only one is global at
    // a time. Each call returns a fresh engine with empty Requests.
    std::unique_ptr<TRecordingEngine> Engine(const testkit::AppServerProcess& server)
    {
        Session.reset();
        Session = std::make_unique<testkit::TScopedGlobalSession>(server.Url());
        return std::make_unique<TRecordingEngine>(Client.Path());
    }

    testkit::TempBootLog BootLog;
    testkit::TempDir Release, Config, Client;
    testkit::TRecordingProgressWindows FWindows;
    std::shared_ptr<testkit::TProgressLog> progress;
    std::unique_ptr<testkit::TScopedGlobalSession> Session;
};

} // namespace

TEST_F(ServerUpdate, AnEmptyFolderIsFilled)
{
    auto server = Start();
    auto engine = Engine(*server);
    EXPECT_TRUE(engine->HasUpdates());
    engine->UpdateFiles({"CLIENT"});
    EXPECT_EQ(FileContents(Client.Path()),
              (std::map<QString, QByteArray>{{"MAINCONTROLLER.EXE",
                                              "\x7f"
                                              "ELF main v2"},
                                             {"lib.bpl", "same library"},
                                             {"SUB/big.ocx", Pattern(250000)},
                                             {"SUB/DEEP/empty.ocx", ""},
                                             {"_SERVINTF.DLL", "interface v2"},
                                             {"run.sh", "#!/bin/sh\necho\n"}}));
    // 250000 bytes travel in three parts, an empty file in one exchange.
    EXPECT_EQ(engine->Count("get_file"), 3 + 1 + 1 + 1 + 1 + 1);
    // The third part of big.ocx is asked for at offset 200000.
    EXPECT_TRUE(engine->Requests.contains(GetFileRequest("SUB\\big.ocx", 200000)));
    // Under POSIX modes a new file gets 0644 minus the umask, and MAINCONTROLLER.EXE and run.sh
    // get 0755 minus the umask. Elsewhere each new file reads as 0644.
    if (testkit::kPosixModes) {
        const uint32_t mask = platform::FileCreationMask();
        EXPECT_EQ(Mode(Client.File("lib.bpl")), 0644 & ~mask);
        EXPECT_EQ(Mode(Client.File("MAINCONTROLLER.EXE")), 0755 & ~mask);
        EXPECT_EQ(Mode(Client.File("run.sh")), 0755 & ~mask);
    } else {
        for (const char* name : {"lib.bpl", "MAINCONTROLLER.EXE", "run.sh"})
            EXPECT_EQ(Mode(Client.File(name)), 0644u) << name << ": a new file is never read-only";
    }
    // Write times: even seconds of the server's local time.
    EXPECT_EQ(platform::GetLastWriteTime(Client.File("lib.bpl")),
              DateTimeToLocalMs(support::DateTime::FromComponents(2024, 3, 5, 7, 8, 8)));
    // Six files were copied, and the window counted each one.
    EXPECT_EQ(progress->Max, 6);
    EXPECT_EQ(progress->Position, 6);
    EXPECT_EQ(progress->Caption, QStringLiteral("Обновление файлов программы"));
    EXPECT_TRUE(progress->Statuses.contains(QStringLiteral("Копируется файл: SUB\\big.ocx")));
    EXPECT_EQ(progress->Closed, 1);
    // The run's transaction is gone once the update is done.
    EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);
}

TEST_F(ServerUpdate, NoChangeDownloadsNothing)
{
    auto server = Start();
    // The first run fills the folder. Its staged interface library is then removed, so the second
    // run should find nothing to change.
    Client.Write("servintf.dll", "interface v2");
    Engine(*server)->UpdateFiles({"CLIENT"});
    QFile::remove(Client.File("_SERVINTF.DLL"));
    const auto before = FileContents(Client.Path());
    const auto time = platform::GetLastWriteTime(Client.File("SUB/big.ocx"));
    *progress = {};
    auto engine = Engine(*server);
    EXPECT_FALSE(engine->HasUpdates());
    engine->UpdateFiles({"CLIENT"});
    EXPECT_EQ(engine->Count("get_file"), 0);
    EXPECT_EQ(FileContents(Client.Path()), before);
    EXPECT_EQ(platform::GetLastWriteTime(Client.File("SUB/big.ocx")), time);
    EXPECT_EQ(progress->Shown, 0) << "no window without a file to change";
}

TEST_F(ServerUpdate, ChangedDeletedAndEmptyFiles)
{
    auto server = Start();
    // The loaded library differs from the release, so the new one is staged beside it and the old
    // one stays.
    Client.Write("servintf.dll", "interface v1");
    Engine(*server)->UpdateFiles({"CLIENT"});
    Release.Write("lib.bpl", "changed library, longer");
    Release.Write("SUB/DEEP/empty.ocx", "no longer empty");
    QFile::remove(Release.File("run.sh"));
    Release.Write("SUB/DEEP/new.txt", "");
    QFile::remove(Release.File("SUB/big.ocx"));
    // The replaced file's 0600 is expected to carry over to its replacement.
    ASSERT_TRUE(testkit::SetFileMode(Client.File("lib.bpl"), 0600));
    const uint32_t keptMode = Mode(Client.File("lib.bpl"));
    // A leftover .~new of a file that is now deleted on the server is gone after the run too.
    Client.Write("SUB/big.ocx.~new", "left by an interrupted run");
    auto engine = Engine(*server);
    engine->UpdateFiles({"CLIENT"});
    auto files = FileContents(Client.Path());
    EXPECT_EQ(files,
              (std::map<QString, QByteArray>{{"MAINCONTROLLER.EXE",
                                              "\x7f"
                                              "ELF main v2"},
                                             {"lib.bpl", "changed library, longer"},
                                             {"SUB/DEEP/empty.ocx", "no longer empty"},
                                             {"SUB/DEEP/new.txt", ""},
                                             {"_SERVINTF.DLL", "interface v2"},
                                             {"servintf.dll", "interface v1"}}));
    EXPECT_EQ(Mode(Client.File("lib.bpl")), keptMode) << "a replacing file keeps the mode of the replaced one";
    EXPECT_TRUE(progress->Statuses.contains(QStringLiteral("Удаляется файл: run.sh")));
}

TEST_F(ServerUpdate, TheClientsOwnStagingLeftoversStillGo)
{
    // Names with a reserved suffix are refused when the server offers them
    // of its own accord; a leftover the client described to it comes back
    // for deletion and goes, as it always did.
    auto server = Start();
    Client.Write("servintf.dll", "interface v2");
    Engine(*server)->UpdateFiles({"CLIENT"});
    QFile::remove(Client.File("_SERVINTF.DLL"));
    // The client itself describes these leftovers through the SUB\DEEP mask, so the server lists
    // them back for deletion.
    Client.Write("SUB/DEEP/old.txt.~del", "left by an earlier run");
    Client.Write("SUB/DEEP/older.txt.~new", "staged by an earlier run");
    auto engine = Engine(*server);
    engine->UpdateFiles({"CLIENT"});
    EXPECT_FALSE(QFile::exists(Client.File("SUB/DEEP/old.txt.~del")));
    EXPECT_FALSE(QFile::exists(Client.File("SUB/DEEP/older.txt.~new")));
    EXPECT_EQ(Client.Read("SUB/DEEP/empty.ocx"), "");
}

// A mask that takes every name (SUB\DEEP\*.*) describes the staging
// leftovers of an earlier run too, and the server lists them for deletion
// after the copies. A leftover "x.~del" of a file copied now is not moved
// aside on top of x's old copy, and a leftover "x.~new" is not moved aside
// while x's download takes that name: the update succeeds with every new
// file and leaves nothing behind.
TEST_F(ServerUpdate, LeftoversOfAFileCopiedNowAreNotMovedOnTopOfItsChange)
{
    auto server = Start();
    Client.Write("servintf.dll", "interface v2");
    Engine(*server)->UpdateFiles({"CLIENT"});
    QFile::remove(Client.File("_SERVINTF.DLL"));
    // All three files change. x.txt has an old .~del beside it and z.txt an old .~new, and each
    // one's download and move aside use exactly those names.
    Release.Write("SUB/DEEP/x.txt", "new x");
    Release.Write("SUB/DEEP/y.txt", "new y");
    Release.Write("SUB/DEEP/z.txt", "new z");
    Client.Write("SUB/DEEP/x.txt", "old x");
    Client.Write("SUB/DEEP/x.txt.~del", "left by an earlier run");
    Client.Write("SUB/DEEP/y.txt", "old y");
    Client.Write("SUB/DEEP/z.txt", "old z");
    Client.Write("SUB/DEEP/z.txt.~new", "staged by an earlier run");
    auto engine = Engine(*server);
    // When the run throws, the boot log is printed to show where it stopped.
    EXPECT_NO_THROW(engine->UpdateFiles({"CLIENT"})) << BootLog.Text().toStdString();
    EXPECT_EQ(FileContents(Client.File("SUB/DEEP")),
              (std::map<QString, QByteArray>{
                  {"empty.ocx", ""}, {"x.txt", "new x"}, {"y.txt", "new y"}, {"z.txt", "new z"}}));
}

// The stall limit an update server's published settings give is bounded
// to an hour, and the main server's limit is back once the update server
// is left.
TEST_F(ServerUpdate, APublishedStallLimitIsBoundedAndLeftWithTheUpdateServer)
{
    auto server = Start();
    testkit::TempUpdaterParams params;
    const testkit::TScopedStallLimit stall;
    // The published StallTimeout is in seconds: 30 becomes 30000 ms, and 86400 is cut to
    // kMaxPublishedStallMs.
    for (const auto& [published, during] :
         {std::pair<const char*, int64_t>{"86400", kMaxPublishedStallMs}, {"30", 30000}}) {
        SCOPED_TRACE(published);
        // This stands in for the main server's limit, which must be back after EndUpdate.
        server::SetStallLimitMs(120000);
        params->SetConnectionIni("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + server->Url()
                                 + "\nStallTimeout=" + published + "\n");
        auto engine = Engine(*server);
        engine->BeginUpdate();
        ASSERT_TRUE(engine->Switched());
        EXPECT_EQ(server::StallLimitMs(), during);
        engine->EndUpdate();
        EXPECT_EQ(server::StallLimitMs(), 120000);
    }
}

TEST_F(ServerUpdate, TheInterfaceLibraryIsStagedBesideTheLoadedOne)
{
    auto server = Start();
    Client.Write("servintf.dll", "interface v1 in use");
    Engine(*server)->UpdateFiles({"CLIENT"});
    EXPECT_EQ(Client.Read("servintf.dll"), "interface v1 in use");
    EXPECT_EQ(Client.Read("_SERVINTF.DLL"), "interface v2");
    // Staging the twin leaves no .~new of it behind.
    EXPECT_FALSE(QFile::exists(Client.File("_SERVINTF.DLL.~new")));
}

TEST_F(ServerUpdate, AServerKilledMidDownloadRollsBackAndTheNextRunReusesWhatArrived)
{
    auto server = Start();
    Client.Write("servintf.dll", "interface v2");
    Engine(*server)->UpdateFiles({"CLIENT"});
    Release.Write("SUB/big.ocx", Pattern(250001));
    Release.Write("lib.bpl", "library v3");
    Release.Write("MAINCONTROLLER.EXE",
                  "\x7f"
                  "ELF main v3");
    const auto before = FileContents(Client.Path());
    {
        auto engine = Engine(*server);
        // Killed when the second part of big.ocx is asked for: lib.bpl and
        // MAINCONTROLLER.EXE are staged by then.
        engine->BeforeRun = [&](const QString& text) {
            // The request at offset 100000 of big.ocx is its second part. lib.bpl and
            // MAINCONTROLLER.EXE were fetched before it.
            if (text.contains("big.ocx") && text.contains("\"100000\"/>"))
                server.reset();
        };
        EXPECT_ANY_THROW(engine->UpdateFiles({"CLIENT"}));
        // The four exchanges are lib.bpl, MAINCONTROLLER.EXE, big.ocx at 0, and the request at
        // 100000 that was recorded before the kill.
        EXPECT_EQ(engine->Count("get_file"), 4);
    }
    // The live files are rolled back to what they were, while the staged copies stay for the next
    // run.
    EXPECT_EQ(WithoutStaged(FileContents(Client.Path())), before);
    EXPECT_EQ(Client.Read("lib.bpl.~new"), "library v3");
    EXPECT_EQ(Client.Read("SUB/big.ocx.~new"), Pattern(250001).left(100000));
    // The .~res file is kept with the staged part of big.ocx, and the next run continues from it.
    EXPECT_TRUE(QFile::exists(Client.File("SUB/big.ocx.~res")));
    EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);

    server = Start();
    auto engine = Engine(*server);
    engine->UpdateFiles({"CLIENT"});
    // The staged lib.bpl and MAINCONTROLLER.EXE are used as they are, and big.ocx continues at
    // 100000 and 200000 of its 250001 bytes.
    EXPECT_EQ(engine->Count("get_file"), 2) << "only the rest of big.ocx travels again";
    EXPECT_EQ(engine->Requests.filter("get_file").first(), GetFileRequest("SUB\\big.ocx", 100000));
    EXPECT_EQ(Client.Read("lib.bpl"), "library v3");
    EXPECT_EQ(Client.Read("MAINCONTROLLER.EXE"),
              "\x7f"
              "ELF main v3");
    EXPECT_EQ(Client.Read("SUB/big.ocx"), Pattern(250001));
    EXPECT_TRUE(WithoutStaged(FileContents(Client.Path())) == FileContents(Client.Path()));
}

// A download cut off by an error goes on at the next run from what the
// staged file holds, unless the server's file has changed since; what
// arrives is checked against the comparison's CRC either way.
TEST_F(ServerUpdate, AnInterruptedDownloadGoesOnWhenTheServerFileIsUnchanged)
{
    auto server = Start();
    Client.Write("servintf.dll", "interface v2");
    Engine(*server)->UpdateFiles({"CLIENT"});
    const QString big = "SUB\\big.ocx";
    struct Case {
        const char* what;
        std::function<void()> between; // after the cut, before the next run
        int getFiles; // exchanges of the next run
        int64_t firstOffset; // its first get_file
        const char* logLine;
    };
    QByteArray content;
    const Case cases[] = {
        {"unchanged", [] {}, 2, 300000, "Download resumed at 300000"},
        {"cut inside a part", [&] { ASSERT_TRUE(QFile::resize(Client.File("SUB/big.ocx.~new"), 250000)); }, 3, 200000,
         "Download resumed at 200000"},
        {"changed on the server", [&] { Release.Write("SUB/big.ocx", content = Pattern(460000).toUpper()); }, 5, 0,
         nullptr},
        {"staged bytes damaged",
         [&] {
             QFile f(Client.File("SUB/big.ocx.~new"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(10);
             f.write("#");
         },
         2 + 5, 300000, "CRC32 mismatch, fetched again from its start: SUB\\big.ocx"},
        {"new write time on the server",
         [&] {
             platform::SetLastWriteTime(Release.File("SUB/big.ocx"),
                                        DateTimeToLocalMs(support::DateTime::FromComponents(2023, 1, 2, 3, 4, 6)));
         },
         1 + 5, 300000, "The server's file has changed, fetched again from its start: SUB\\big.ocx"},
    };
    // Each case adds one to the size (450001, 450002 and so on), so every case starts from new
    // content.
    int size = 450000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Release.Write("SUB/big.ocx", content = Pattern(++size));
        {
            auto engine = Engine(*server);
            // The throw happens before the request at 300000 is sent, so three whole parts are
            // staged.
            engine->BeforeRun = [&](const QString& text) {
                if (text == GetFileRequest(big, 300000))
                    throw std::runtime_error("cut off");
            };
            EXPECT_THROW(engine->UpdateFiles({"CLIENT"}), std::runtime_error);
        }
        EXPECT_EQ(Client.Read("SUB/big.ocx.~new"), content.left(300000));
        ASSERT_TRUE(QFile::exists(Client.File("SUB/big.ocx.~res")));
        // Resuming rounds down to a part boundary. Cut to 250000 bytes, the file goes on from
        // 200000 with three exchanges (200000, 300000, 400000); left intact, it goes on from
        // 300000 with two.
        c.between();
        const qsizetype logFrom = BootLog.Text().size();
        auto engine = Engine(*server);
        engine->UpdateFiles({"CLIENT"});
        const QStringList gets = engine->Requests.filter("get_file");
        EXPECT_EQ(gets.size(), c.getFiles);
        ASSERT_FALSE(gets.isEmpty());
        EXPECT_EQ(gets.first(), GetFileRequest(big, c.firstOffset));
        EXPECT_EQ(Client.Read("SUB/big.ocx"), content);
        EXPECT_EQ(QDir(Client.File("SUB")).entryList({"*.~new", "*.~res", "*.~del"}, QDir::Files), QStringList());
        if (c.logLine) {
            EXPECT_TRUE(BootLog.Text().mid(logFrom).contains(c.logLine)) << BootLog.Text().toStdString();
        }
    }
}

// A second server holds its own release, and the main server publishes its connection as
// update_server_ini.
TEST_F(ServerUpdate, ASeparateUpdateServerIsUsedAndLeft)
{
    testkit::TempDir updateRelease, updateConfig;
    updateRelease.Write("lib.bpl", "from the update server");
    updateConfig.Write("server.ini",
                       "[release]\nfolder=" + updateRelease.Path().toUtf8()
                           + "\nresource_description=" + Config.File("resources.xml").toUtf8() + "\n");
    testkit::AppServerProcess updateServer(QStringLiteral(UPDATER_APPSERVER_PATH),
                                           {"--config", updateConfig.File("server.ini")});
    ASSERT_TRUE(updateServer.Started());
    Config.Write("update.ini", "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + updateServer.Url().toUtf8() + "\n");
    Config.Write("server.ini",
                 "[release]\nfolder=" + Release.Path().toUtf8()
                     + "\nresource_description=" + Config.File("resources.xml").toUtf8()
                     + "\nupdate_server_ini=" + Config.File("update.ini").toUtf8() + "\n");
    auto server = Start();
    testkit::TempUpdaterParams params;
    std::unique_ptr<server::TNServer> none;
    // Without a connection in the parameters there is no update server, and nothing is logged
    // about switching.
    EXPECT_FALSE(TUpdateEngine::GetUpdateServerConnection(none));
    EXPECT_FALSE(BootLog.Text().contains("Switching")) << "no update server, no line";

    auto engine = Engine(*server);
    server::TNServer* const mainSession = &server::GlobalSession();
    // Loading the published parameters fills ConnectionIni, and BeginUpdate then opens that
    // connection and makes it the global session.
    TUpdateEngine::LoadParamsFromServer();
    ASSERT_FALSE(params->ConnectionIni().isEmpty());
    engine->BeginUpdate();
    EXPECT_TRUE(engine->Switched());
    EXPECT_NE(&server::GlobalSession(), mainSession);
    engine->UpdateFiles({"CLIENT"});
    engine->EndUpdate();
    EXPECT_FALSE(engine->Switched());
    EXPECT_EQ(&server::GlobalSession(), mainSession);
    // The client gets only the update server's release, so the files came over the switched
    // session.
    EXPECT_EQ(FileContents(Client.Path()), (std::map<QString, QByteArray>{{"lib.bpl", "from the update server"}}));
    const QString log = QString::fromUtf8(BootLog.Text());
    const QString lines[] = {"Update from server...", "Switching to update server..",
                             "Open connection...",    "Synchronize...",
                             "Changed files: 1",      "Switching back to main server.."};
    qsizetype at = 0;
    for (const QString& line : lines) {
        // Each line must appear, preceded by a space and ended by CRLF, no earlier than the line
        // before it. When a line is missing, at keeps its place so the later lines are still
        // checked.
        const qsizetype next = log.indexOf(u' ' + line + "\r\n", at);
        EXPECT_GE(next, at) << line.toStdString() << "\n" << log.toStdString();
        at = std::max(at, next);
    }

    // An update server that cannot be reached: no switch, the error goes up.
    params->SetConnectionIni("[HTTP]\nURL=http://127.0.0.1:1/\n");
    auto failing = Engine(*server);
    server::TNServer* const before = &server::GlobalSession();
    EXPECT_ANY_THROW(failing->BeginUpdate());
    EXPECT_FALSE(failing->Switched());
    EXPECT_EQ(&server::GlobalSession(), before);
}

TEST_F(ServerUpdate, MissingClientFolder)
{
    auto server = Start();
    const QString folder = Client.File("gone");
    testkit::TScopedGlobalSession session(server->Url());
    TRecordingEngine engine(folder);
    try {
        engine.UpdateFiles({"CLIENT"});
        FAIL();
    } catch (const errors::ENError& e) {
        // A missing folder is reported with ExePath, the folder with its trailing backslash.
        EXPECT_EQ(e.Msg(), QStringLiteral("Указанный путь: ") + engine.ExePath() + QStringLiteral(" не доступен. "));
        EXPECT_EQ(e.Code(), -1);
    }
}

// ---------------------------------------------------------------------------
// Documents

TEST(ServerUpdateDocuments, CompareFilesRequestDescribesTheClientFiles)
{
    testkit::TempDir client;
    client.Write("lib.bpl", "abc");
    client.Write("SUB/x.ocx", "");
    client.Write("other.txt", "not covered");
    platform::SetLastWriteTime(client.File("lib.bpl"),
                               DateTimeToLocalMs(support::DateTime::FromComponents(2024, 3, 5, 7, 8, 9, 10)));
    TUpdateFromServer engine(QString::fromUtf8(kDescription), client.Path());
    // Only files the masks cover are described, so other.txt is left out. TIME is local ISO time
    // with milliseconds, CRC is decimal, and "Extra" is named even though kDescription has no such
    // resource.
    const QString xml = engine.CompareFilesRequest({"CLIENT", "Extra"}).Xml();
    const QString timeX = DateTimeToISO(LocalMsToDateTime(*platform::GetLastWriteTime(client.File("SUB/x.ocx"))));
    EXPECT_EQ(xml,
              "<CLIENTUPDATE action=\"compare_files\"><FILE>"
              "<FILE NAME=\"lib.bpl\" SIZE=\"3\" TIME=\"2024-03-05T07:08:09.010\" CRC=\"891568578\"/>"
              "<FILE NAME=\"SUB\\x.ocx\" SIZE=\"0\" TIME=\""
                  + timeX
                  + "\" CRC=\"0\"/></FILE>"
                    "<RESOURCE><RESOURCE NAME=\"CLIENT\"/><RESOURCE NAME=\"Extra\"/></RESOURCE></CLIENTUPDATE>");
    // With SUB as the folder, no file matches UPDATER.EXE, so the FILE list is empty.
    TUpdateFromServer empty(QString::fromUtf8(kDescription), client.File("SUB"));
    EXPECT_EQ(empty.CompareFilesRequest({"UPDATER"}).Xml(),
              "<CLIENTUPDATE action=\"compare_files\"><FILE/><RESOURCE><RESOURCE NAME=\"UPDATER\"/></RESOURCE>"
              "</CLIENTUPDATE>");
}

TEST(ServerUpdateDocuments, GetFileRequestIsWrittenLiterally)
{
    // & and " are escaped, the backslash is kept, max_size is always 100000, and "offset = " is
    // written with its spaces.
    EXPECT_EQ(GetFileRequest("a&b\\\"c\".dll", 200000),
              "<CLIENTUPDATE action=\"get_file\" file_name=\"a&amp;b\\&quot;c&quot;.dll\" max_size=\"100000\" "
              "offset = \"200000\"/>");
}

TEST(ServerUpdateDocuments, ChangedFilesAnywhereBelowTheRoot)
{
    const auto root = support::LoadDOMElement(
        "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"a\" CRC=\"4294967295\"/><X><FILE action=\"delete\" NAME=\"b\"/>"
        "</X><FILE action=\"copy\" NAME=\"c\" CRC=\"x\"/><FILE action=\"copy\" NAME=\"d\" CRC=\"4294967297\"/>"
        "<FILE action=\"other\" NAME=\"e\"/></CLIENTUPDATE>",
        true);
    // FILE elements are found at any depth, X included. A CRC that is not a number reads as 0,
    // 4294967297 wraps to 1 (modulo 2^32), and an unknown action is kept as it stands.
    const auto files = ChangedFiles(root);
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].Crc, 0xFFFFFFFFu);
    EXPECT_EQ(files[1].Action, "delete");
    EXPECT_EQ(files[1].Name, "b");
    EXPECT_EQ(files[2].Crc, 0u);
    EXPECT_EQ(files[3].Crc, 1u);
    EXPECT_EQ(files[4].Action, "other");
    EXPECT_TRUE(ChangedFiles(support::LoadDOMElement("<CLIENTUPDATE/>", true)).empty());
}

TEST(ServerUpdateDocuments, FileParts)
{
    auto part = [](const char* xml) { return ReadFilePart(support::LoadDOMElement(QString::fromUtf8(xml), true)); };
    // The FILE text is base64 ("YWJj" is abc) and may sit deeper than the root; finished reads
    // "True" as true.
    const TFilePart p = part("<R part_size=\"3\" finished=\"True\" time=\"2024-03-05\"><X><FILE>YWJj</FILE></X></R>");
    EXPECT_EQ(p.Bytes, "abc");
    EXPECT_TRUE(p.Finished);
    EXPECT_EQ(p.Time, "2024-03-05");
    // "0" is false, "-2" is true and "fALSE" is false, so finished reads as a number or as
    // True/False in any case.
    EXPECT_FALSE(part("<R part_size=\"0\" finished=\"0\"><FILE/></R>").Finished);
    EXPECT_TRUE(part("<R part_size=\"0\" finished=\"-2\"><FILE/></R>").Finished);
    EXPECT_FALSE(part("<R part_size=\"0\" finished=\"fALSE\"><FILE/></R>").Finished);
    // Each of these fails: a missing FILE, a finished of "yes", a missing finished, or a missing
    // part_size.
    for (const char* bad : {"<R part_size=\"3\" finished=\"1\"/>", "<R part_size=\"3\" finished=\"yes\"><FILE/></R>",
                            "<R part_size=\"3\"><FILE/></R>", "<R finished=\"1\"><FILE>YWJj</FILE></R>"})
        EXPECT_THROW(part(bad), errors::Exception) << bad;
    try {
        // A part_size of 4 with only 3 decoded bytes raises EAssertionFailed.
        part("<R part_size=\"4\" finished=\"1\"><FILE>YWJj</FILE></R>");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Assertion failure (client\\updater\\src\\ClientUpdateUtils, line 595)");
    }
}

// ---------------------------------------------------------------------------
// A hostile server: it answers the login, then offers names that lead out of
// the client folder, and serves any file asked for in one part.

namespace {

const QByteArray kSessionReply = "<SESSIONPROVIDER SESSION_ID=\"7\" USER_NAME=\"nobody\" IS_LOCAL=\"0\" "
                                 "BUDGET_YEAR=\"2026\" BUDGET_CAPTION=\"x\" session_already_exists=\"0\"/>";

// A loopback HTTP server whose POST handler reads the task either from the form field "task" or
// from the body, uncompressed if it is marked. Tests set the public fields under Lock, because
// Reply reads them on the server's thread.
class HostileServer {
public:
    HostileServer()
    {
        FServer.Server().Post("/", [this](const httplib::Request& req, httplib::Response& res) {
            QByteArray task;
            if (req.has_param("task")) {
                task = QByteArray::fromStdString(req.get_param_value("task"));
            } else {
                task = QByteArray::fromStdString(req.body);
                support::DecompressIfMarked(task);
            }
            res.set_content(Reply(task).toStdString(), "text/xml; charset=utf-8");
        });
        FServer.Start();
    }
    QString Url() const { return FServer.Url(); }

    std::mutex Lock;
    QByteArray CompareReply;
    bool NeverFinish = false; // parts of no bytes that never finish
    QByteArray PartReply; // when set, the answer to every get_file
    int GetFiles = 0;

private:
    // The login gets kSessionReply, and compare_files gets CompareReply. Any other task counts as
    // a get_file and is answered by NeverFinish first, then by PartReply if set, and otherwise by
    // the whole of kHostileContent in one finished part.
    QByteArray Reply(const QByteArray& task)
    {
        std::lock_guard guard(Lock);
        if (task.startsWith("<SESSIONPROVIDER"))
            return kSessionReply;
        if (task.contains("action=\"compare_files\""))
            return CompareReply;
        ++GetFiles;
        if (NeverFinish)
            return "<CLIENTUPDATE part_size=\"0\" finished=\"0\"><FILE/></CLIENTUPDATE>";
        if (!PartReply.isEmpty())
            return PartReply;
        const QByteArray content = testkit::kHostileContent;
        return "<CLIENTUPDATE part_size=\"" + QByteArray::number(content.size())
            + "\" finished=\"1\" time=\"2024-01-02T03:04:06.000\"><FILE>" + content.toBase64()
            + "</FILE></CLIENTUPDATE>";
    }

    testkit::LoopbackHttpServer FServer;
};

void Link(const QString& target, const QString& link)
{
    ASSERT_TRUE(testkit::MakeLink(target, link));
}

} // namespace

namespace {

// A name as an XML attribute value: what XML needs escaped is escaped, every
// other byte goes as it is (bytes that are not UTF-8 among them).
QByteArray AttributeBytes(const QByteArray& raw)
{
    QByteArray out;
    for (const char c : raw) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control bytes become numeric references; for example, 0x0A is written as "&#10;".
            // Bytes of 0x80 and above pass through raw, because the comparison is made on the
            // unsigned value.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#" + QByteArray::number(int(c)) + ';';
            else
                out += c;
        }
    }
    return out;
}

} // namespace

// The table of hostile names (testkit/HostileNames.h), offered by the server
// for copying and for deletion, each time after a good file: nothing may be
// fetched or touched before the refusal.
TEST(HostileServerUpdate, EveryHostileNameOfTheTable)
{
    HostileServer server;
    testkit::TScopedGlobalSession session(server.Url());
    testkit::THostileTally tally;
    for (const testkit::THostileName& row : testkit::HostileNames())
        for (const QByteArray& action : {QByteArray("copy"), QByteArray("delete")}) {
            const bool refused = row.Outcome == testkit::THostileOutcome::Refused;
            // The delete pass runs only for refused rows without per-name actions; the other rows
            // run once, as copy or with their own actions.
            if ((!refused || !row.Actions.empty()) && action == "delete")
                continue;
            SCOPED_TRACE(row.What + (" / " + action).toStdString());
            testkit::THostileFolders folders;
            // A good file comes first in every reply, so a refusal must happen before anything at
            // all is fetched.
            QByteArray reply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"good.dll\"/>";
            QStringList messages;
            for (size_t i = 0; i < row.Names.size(); ++i) {
                const QByteArray name = testkit::ExpandHostileName(row.Names[i], folders);
                reply += "<FILE action=\"" + (row.Actions.empty() ? action : row.Actions[i]) + "\" NAME=\""
                    + AttributeBytes(name) + "\"/>";
                messages << QStringLiteral("Недопустимое имя файла: ") + QString::fromUtf8(name);
            }
            reply += "</CLIENTUPDATE>";
            {
                std::lock_guard guard(server.Lock);
                server.CompareReply = reply;
                // The count is reset under the lock before each run, so it counts that run alone.
                server.GetFiles = 0;
            }
            TUpdateFromServer engine(testkit::HostileResourceDescription(), folders.Client());
            testkit::CheckHostileRun(row, folders, messages, [&] { engine.UpdateFiles({"CLIENT"}); }, tally,
                                     {"good.dll"});
            if (refused) {
                std::lock_guard guard(server.Lock);
                EXPECT_EQ(server.GetFiles, 0) << "nothing is fetched for a refused run";
            }
        }
    std::cout << tally.Summary("server engine") << std::endl;
    RecordProperty("server_engine", tally.Summary("server engine"));
    // Every run ends as either refused or taken, none wrote outside the client folder, and none
    // crashed.
    EXPECT_EQ(tally.Refused + tally.Taken, tally.Runs);
    EXPECT_EQ(tally.WritesOutside, 0);
    EXPECT_EQ(tally.Crashes, 0);
}

// POSIX links (Windows: a privilege; wine's are partial).
TEST(HostileServerUpdateLinuxOnlyTest, LinksInTheClientFolderAreReplacedNotFollowed)
{
    HostileServer server;
    testkit::TempDir outside, client;
    outside.Write("victim.dll", "victim");
    // The victim is read-only, so a write through a link would also show as a changed mode.
    ASSERT_TRUE(testkit::SetFileMode(outside.File("victim.dll"), 0444));
    Link(outside.File("victim.dll"), client.File("alias.dll"));
    Link(outside.File("victim.dll"), client.File("planted.dll.~new"));
    // The links carry a client file's name, a staged name and a leftover deletion name, all
    // pointing at the victim.
    Link(outside.File("victim.dll"), client.File("gone.dll.~del"));
    client.Write("gone.dll", "gone");
    // The CRC matches the content, so a planted.dll.~new would pass the check if the engine reused
    // it.
    const uint32_t crc = support::Crc32(0, testkit::kHostileContent.constData(),
                                        size_t(testkit::kHostileContent.size()));
    server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"alias.dll\"/>"
                          "<FILE action=\"copy\" NAME=\"planted.dll\" CRC=\""
        + QByteArray::number(crc)
        + "\"/>"
          "<FILE action=\"delete\" NAME=\"gone.dll\"/></CLIENTUPDATE>";
    testkit::TScopedGlobalSession session(server.Url());
    // The masks take every name, so that gone.dll is described to the
    // server, which deletes only what it was shown.
    TUpdateFromServer engine(testkit::HostileResourceDescription(), client.Path());
    engine.UpdateFiles({"CLIENT"});
    // The victim keeps its content and mode. alias.dll becomes a regular file, and gone.dll goes
    // together with its linked .~del.
    EXPECT_EQ(outside.Read("victim.dll"), "victim");
    EXPECT_EQ(Mode(outside.File("victim.dll")), 0444u);
    EXPECT_EQ(FileContents(client.Path()),
              (std::map<QString, QByteArray>{{"alias.dll", testkit::kHostileContent},
                                             {"planted.dll", testkit::kHostileContent}}));
    EXPECT_FALSE(QFileInfo(client.File("alias.dll")).isSymLink());
}

TEST(HostileServerUpdate, AFileThatNeverMatchesItsCrcFailsAfterOneMoreTry)
{
    HostileServer server;
    server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"a.dll\" CRC=\"1\"/></CLIENTUPDATE>";
    testkit::TempDir client;
    client.Write("a.dll", "old");
    testkit::TScopedGlobalSession session(server.Url());
    TRecordingEngine engine(client.Path());
    try {
        engine.UpdateFiles({"CLIENT"});
        FAIL();
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Msg(),
                  QStringLiteral("Контрольная сумма полученного файла не совпадает с контрольной суммой "
                                 "файла на сервере: a.dll"));
        EXPECT_EQ(e.Code(), -1);
    }
    // One fetch, a CRC mismatch, one more fetch, and then the error; the old file stays.
    EXPECT_EQ(engine.Count("get_file"), 2);
    EXPECT_EQ(client.Read("a.dll"), "old");
}

TEST(HostileServerUpdate, AServerThatNeverFinishesIsStopped)
{
    HostileServer server;
    server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"a.dll\"/></CLIENTUPDATE>";
    server.NeverFinish = true;
    testkit::TempDir client;
    client.Write("a.dll", "old");
    testkit::TScopedGlobalSession session(server.Url());
    TRecordingEngine engine(client.Path());
    EXPECT_THROW(engine.UpdateFiles({"CLIENT"}), errors::Exception);
    // The first empty part that is not finished stops the run, so there is no second exchange.
    EXPECT_EQ(engine.Count("get_file"), 1u);
    EXPECT_EQ(client.Read("a.dll"), "old");
}

// A folder that two names of one run spell differently is made once, by
// the first: the second file goes into it, whatever the file system makes
// of letter case.
TEST(HostileServerUpdate, AFolderSpelledTwoWaysInOneRunIsOneFolder)
{
    HostileServer server;
    // Sub, SUB and sub\Deep name one folder, created as "Sub" by the first name.
    server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"Sub\\a.dll\"/>"
                          "<FILE action=\"copy\" NAME=\"SUB\\b.dll\"/><FILE action=\"copy\" NAME=\"c.dll\"/>"
                          "<FILE action=\"copy\" NAME=\"sub\\Deep\\d.dll\"/></CLIENTUPDATE>";
    testkit::TempDir client;
    testkit::TScopedGlobalSession session(server.Url());
    TUpdateFromServer engine(testkit::HostileResourceDescription(), client.Path());
    engine.UpdateFiles({"CLIENT"});
    EXPECT_EQ(FileContents(client.Path()),
              (std::map<QString, QByteArray>{{"Sub/a.dll", testkit::kHostileContent},
                                             {"Sub/b.dll", testkit::kHostileContent},
                                             {"c.dll", testkit::kHostileContent},
                                             {"Sub/Deep/d.dll", testkit::kHostileContent}}));
}

// Part replies the engine must refuse, read from the reply's bytes as they
// come over HTTP: the run fails with the reader's error after the one
// exchange, and the client file stays as it was. A server's error reply
// still raises the server's message.
TEST(HostileServerUpdate, BrokenPartRepliesFailTheRun)
{
    const QByteArray good = "<CLIENTUPDATE part_size=\"3\" finished=\"1\" time=\"2024-01-02T03:04:06.000\">"
                            "<FILE>YWJj</FILE></CLIENTUPDATE>";
    struct TRow {
        const char* What;
        QByteArray Reply;
        QString ErrorClass; // ClassName() of what is raised
        QString MessageStart;
    };
    // The server-error reply starts with "exception:" and is raised as ENError carrying the
    // server's message.
    const std::vector<TRow> rows = {
        {"broken base64", QByteArray(good).replace("YWJj", "YW!j"), "EConvertError", "Invalid base64 text"},
        {"longer than announced", QByteArray(good).replace("part_size=\"3\"", "part_size=\"2\""),
         "EAssertionFailed", "Assertion failure"},
        {"cut in the middle", good.left(good.indexOf("YWJj") + 2), "Exception", "Error loading XML:"},
        {"not XML", "the part is not here", "Exception", "Error loading XML:"},
        {"two documents", good + good, "Exception", "Error loading XML:"},
        {"server error", "exception:<ERROR code=\"-1\"><MESSAGE><![CDATA[Файл занят]]></MESSAGE></ERROR>", "ENError",
         "Файл занят"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.What);
        HostileServer server;
        server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"a.dll\"/></CLIENTUPDATE>";
        server.PartReply = row.Reply;
        testkit::TempDir client;
        client.Write("a.dll", "old");
        testkit::TScopedGlobalSession session(server.Url());
        TRecordingEngine engine(client.Path());
        try {
            engine.UpdateFiles({"CLIENT"});
            ADD_FAILURE() << "the run went through";
        } catch (const errors::ENError& e) {
            EXPECT_EQ(e.ClassName(), row.ErrorClass);
            EXPECT_TRUE(e.Msg().startsWith(row.MessageStart)) << e.Msg().toStdString();
        } catch (const errors::Exception& e) {
            EXPECT_EQ(e.ClassName(), row.ErrorClass);
            EXPECT_TRUE(e.Message().startsWith(row.MessageStart)) << e.Message().toStdString();
        }
        EXPECT_EQ(engine.Count("get_file"), 1);
        EXPECT_EQ(client.Read("a.dll"), "old");
        EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);
    }
}

// A server deletes only what the client described to it: a name outside
// the resources' masks is refused before anything is touched.
TEST(HostileServerUpdate, ADeletionOfANameNeverDescribedIsRefused)
{
    HostileServer server;
    // keep.dll is outside kDescription's masks, while good.bpl is inside them.
    server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"good.bpl\"/>"
                          "<FILE action=\"delete\" NAME=\"keep.dll\"/></CLIENTUPDATE>";
    testkit::TempDir client;
    client.Write("keep.dll", "not a file of the resources");
    client.Write("lib.bpl", "a file of the resources");
    testkit::TScopedGlobalSession session(server.Url());
    TRecordingEngine engine(client.Path());
    try {
        engine.UpdateFiles({"CLIENT"});
        FAIL();
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Недопустимое имя файла: keep.dll"));
        EXPECT_EQ(e.Code(), -1);
    }
    EXPECT_EQ(engine.Count("get_file"), 0);
    EXPECT_EQ(FileContents(client.Path()), (std::map<QString, QByteArray>{{"keep.dll", "not a file of the resources"},
                                                                          {"lib.bpl", "a file of the resources"}}));
}

// A staged file left by an earlier run that is a second name of another
// file (a hard link) is not taken, though its content matches: the other
// file's mode would change with it, and the client file would share it.
TEST(HostileServerUpdate, AStagedFileWithASecondNameIsNotReused)
{
    HostileServer server;
    const uint32_t crc = support::Crc32(0, testkit::kHostileContent.constData(),
                                        size_t(testkit::kHostileContent.size()));
    server.CompareReply = "<CLIENTUPDATE><FILE action=\"copy\" NAME=\"a.dll\" CRC=\"" + QByteArray::number(crc)
        + "\"/></CLIENTUPDATE>";
    testkit::TempDir outside, client;
    outside.Write("victim.dll", testkit::kHostileContent);
    ASSERT_TRUE(testkit::SetFileMode(outside.File("victim.dll"), 0444));
    client.Write("a.dll", "old");
    ASSERT_TRUE(testkit::SetFileMode(client.File("a.dll"), 0600));
    const uint32_t keptMode = Mode(client.File("a.dll"));
    // The staged name is a hard link to the victim and has the right CRC.
    ASSERT_TRUE(testkit::MakeHardLink(outside.File("victim.dll"), client.File("a.dll.~new")));
    testkit::TScopedGlobalSession session(server.Url());
    TRecordingEngine engine(client.Path());
    engine.UpdateFiles({"CLIENT"});
    EXPECT_EQ(client.Read("a.dll"), testkit::kHostileContent);
    EXPECT_EQ(Mode(client.File("a.dll")), keptMode);
    // A link count of 1 on both files shows that a.dll is a new file rather than the victim's
    // inode, and a.dll keeps its own 0600.
    EXPECT_EQ(LinkCount(client.File("a.dll")), 1u);
    EXPECT_EQ(Mode(outside.File("victim.dll")), 0444u);
    EXPECT_EQ(LinkCount(outside.File("victim.dll")), 1u);
}
