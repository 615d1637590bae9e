/*
 * Tests for TUpdateFromShare, which brings a client folder in line with a share folder for the
 * resources named in a resource-list description. Each test fills two temporary folders through
 * the fixture and runs UpdateFiles with resource names. It then checks the client files, the
 * progress log recorded from the progress windows, the commit journal or the boot log. Together
 * the tests show that size and write time decide what is copied, and that files gone from the
 * share are deleted. They also cover how staged ".~new" and moved-aside ".~del" names are handled,
 * and that a failed commit restores the folder.
 */
#include "update/UpdateFromShare.h"

#include "errors/ENError.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "support/BootLog.h"
#include "support/ProcessSettings.h"
#include "testkit/FolderSnapshot.h"
#include "testkit/Links.h"
#include "testkit/RecordingProgressWindow.h"
#include "testkit/RecordingWaits.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/TempBootLog.h"
#include "testkit/TempDir.h"
#include "update/CommitJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <QSet>

#include <iostream>
#include <map>

using namespace update;

namespace {

// UPDATER and CLIENT are marked required and HELP is not. CLIENT mixes masks with plain names, and
// a folder mask uses a backslash separator. servintf.dll is named outright; ShareErrors shows that
// a share without it is refused as lacking the needed files.
const char* kDescription = R"(<RESOURCELIST CAPTION="x"><RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="*.DLL"/><ITEM PATH="*.bpl"/><ITEM PATH="Forms\*.DFM"/>
    <ITEM PATH="DATA"/><ITEM PATH="servintf.dll"/></ITEM></RESOURCE>
  <RESOURCE NAME="HELP" REQUIRED="0"><ITEM><ITEM PATH="Help\*"/></ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>)";

using testkit::FileContents;

using testkit::LinkCount;

// The share starts with four files and the client folder starts empty. The scoped settings restore
// the process settings that SetUp and the tests change. The progress log is shared with the
// recording windows, so resetting it also resets what later runs record.
class ShareUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::SetProgressWindowsAllowed(true);
        share.Write("servintf.dll", "library");
        share.Write("UPDATER.EXE", "updater");
        share.Write("core.dll", "core v2");
        share.Write("Forms/Main.DFM", "form v2");
    }

    // Each call builds a new engine. Tests that need state from a first run call Update and then
    // build a second engine.
    std::unique_ptr<TUpdateFromShare> Engine()
    {
        return std::make_unique<TUpdateFromShare>(share.Path() + "/", false, QString::fromUtf8(kDescription),
                                                  client.Path());
    }
    // By default only CLIENT is updated, so UPDATER.EXE stays out of the client folder unless a
    // test names UPDATER too.
    void Update(const QStringList& names = {"CLIENT"}) { Engine()->UpdateFiles(names); }
    // Gives a client file the share file's time (same size assumed).
    void SameTime(const QString& clientName, const QString& shareName)
    {
        // The share file must exist here, because the optional time is dereferenced without a
        // check.
        platform::SetLastWriteTime(client.File(clientName), *platform::GetLastWriteTime(share.File(shareName)));
    }

    const testkit::TScopedProcessSettings settings;
    testkit::TempDir share, client;
    testkit::TRecordingProgressWindows windows;
    const std::shared_ptr<testkit::TProgressLog> progress = windows.Log;
};

} // namespace

// Only the three CLIENT files arrive, and their write times match the share's.
TEST_F(ShareUpdate, FreshInstallCopiesEverythingWithTimes)
{
    Update();
    EXPECT_EQ(FileContents(client.Path()),
              (std::map<QString, QByteArray>{
                  {"servintf.dll", "library"}, {"core.dll", "core v2"}, {"Forms/Main.DFM", "form v2"}}));
    EXPECT_EQ(platform::GetLastWriteTime(client.File("Forms/Main.DFM")),
              platform::GetLastWriteTime(share.File("Forms/Main.DFM")));
    // Max and Position count the files acted on: three copies on a fresh install.
    EXPECT_EQ(progress->Max, 3);
    EXPECT_EQ(progress->Position, 3);
    EXPECT_EQ(progress->Caption, QStringLiteral("Обновление файлов программы"));
    EXPECT_EQ(progress->Statuses.first(), QStringLiteral("Копируется файл: core.dll"));
    EXPECT_EQ(progress->Closed, 1);
    // A finished run leaves no updater transaction behind.
    EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);
}

TEST_F(ShareUpdate, NoWindowUnlessProgressWindowsAreAllowed)
{
    // With windows disallowed, no window is shown, but the copy still happens.
    support::SetProgressWindowsAllowed(false);
    Update();
    EXPECT_EQ(progress->Shown, 0);
    EXPECT_EQ(client.Read("core.dll"), "core v2");
}

// After both resources are installed, a new engine reports nothing to update. The log is cleared
// so that Max 0 and the empty status list can only come from the second run.
TEST_F(ShareUpdate, SecondRunCopiesNothingAndHasNoUpdates)
{
    Update({"CLIENT", "UPDATER"});
    auto engine = Engine();
    EXPECT_FALSE(engine->HasUpdates());
    *progress = {};
    engine->UpdateFiles({"CLIENT"});
    EXPECT_EQ(progress->Max, 0);
    EXPECT_TRUE(progress->Statuses.isEmpty());
}

// "core v1" and "core v2" are both 7 bytes. With the share's time copied over, the file is skipped
// despite its other content. Rewriting it gives it a new time, and the next run replaces it.
TEST_F(ShareUpdate, SizeAndTimeDecideNotContent)
{
    Update();
    client.Write("core.dll", "core v1"); // same size, other content
    SameTime("core.dll", "core.dll");
    Update();
    EXPECT_EQ(client.Read("core.dll"), "core v1");
    client.Write("core.dll", "core v1"); // now the time differs
    Update();
    EXPECT_EQ(client.Read("core.dll"), "core v2");
}

// Every client file the run replaces or deletes is named by one durable
// journal write before the first file is touched (not one write per file);
// a new file is named by none.
TEST_F(ShareUpdate, OneStagingJournalNamesEveryFileGoingAsideBeforeTheFirst)
{
    Update();
    client.Write("core.dll", "core, an older one"); // other sizes: found whatever the times
    client.Write("Forms/Main.DFM", "form, an older one");
    client.Write("old.dll", "gone from the share");
    share.Write("new.bpl", "new");
    // The journal path is derived from the client folder's engine path, the same way the engine
    // finds it.
    const QString journal = JournalPath(platform::EnginePath(client.Path()));
    QList<std::optional<TCommitJournal>> seen;
    QList<std::optional<platform::TFileIdentity>> ids;
    // Runs once for each status line. It records the journal as it stands and its file identity;
    // an unchanged identity shows the journal was not written again between files.
    progress->OnStatus = [&](const QString&) {
        QFile f(platform::QtPath(journal));
        seen << (f.open(QIODevice::ReadOnly) ? ParseJournal(f.readAll()) : std::nullopt);
        ids << platform::FileIdentityOf(journal);
    };
    Update();
    // Four statuses give four snapshots, and each must already list all three files going aside.
    ASSERT_EQ(seen.size(), 4); // two replaced, one new, one deleted
    for (qsizetype i = 0; i < seen.size(); ++i) {
        ASSERT_TRUE(seen[i].has_value()) << i;
        EXPECT_EQ(seen[i]->State, TJournalState::Staging);
        QStringList names;
        for (const TJournalEntry& e : seen[i]->Entries) {
            EXPECT_TRUE(e.Aside && !e.Staged) << e.Name.toStdString();
            names << e.Name;
        }
        names.sort(Qt::CaseInsensitive);
        // Journal names use backslash separators. new.bpl replaces nothing, so it never appears.
        EXPECT_EQ(names, (QStringList{"core.dll", "Forms\\Main.DFM", "old.dll"})) << i;
        EXPECT_EQ(ids[i], ids[0]) << "the journal was written again before file " << i;
    }
    EXPECT_EQ(client.Read("core.dll"), "core v2");
    EXPECT_EQ(client.Read("new.bpl"), "new");
    EXPECT_FALSE(QFile::exists(client.File("old.dll")));
    // A successful run removes the journal.
    EXPECT_FALSE(QFile::exists(platform::QtPath(journal)));
}

// HasUpdates looks at UPDATER too, while UpdateFiles with CLIENT alone leaves the old updater as
// it is and acts on nothing.
TEST_F(ShareUpdate, HasUpdatesSeesTheUpdaterItself)
{
    Update({"CLIENT", "UPDATER"});
    client.Write("UPDATER.EXE", "old updater");
    auto engine = Engine();
    EXPECT_TRUE(engine->HasUpdates());
    engine->UpdateFiles({"CLIENT"});
    EXPECT_EQ(client.Read("UPDATER.EXE"), "old updater");
    EXPECT_EQ(progress->Max, 0);
}

// Client names match share names and masks without regard to case, and a replaced file keeps the
// client's spelling. A file under no mask is left alone.
TEST_F(ShareUpdate, FilesGoneFromTheShareAreDeletedAndCaseIsIgnored)
{
    client.Write("old.dll", "old");
    client.Write("CORE.DLL", "core v1 longer");
    client.Write("forms/MAIN.dfm", "form version 1");
    client.Write("notes.txt", "not covered by any mask");
    Update();
    EXPECT_EQ(FileContents(client.Path()),
              (std::map<QString, QByteArray>{{"servintf.dll", "library"},
                                             {"CORE.DLL", "core v2"},
                                             {"forms/MAIN.dfm", "form v2"},
                                             {"notes.txt", "not covered by any mask"}}));
    EXPECT_TRUE(progress->Statuses.contains(QStringLiteral("Удаляется файл: old.dll")));
    // Three copies (CORE.DLL and MAIN.dfm differ in size, and servintf.dll is new) plus one
    // deletion give 4.
    EXPECT_EQ(progress->Max, 4);
}

// A folder holding the ".~del" name of servintf.dll keeps it from being moved aside. The engine
// waits 500, 1000 and 1500 ms between tries, then fails and puts everything back.
TEST_F(ShareUpdate, BlockedTargetFailsAndLeavesTheFolderAsItWas)
{
    testkit::TRecordingWaits waits;
    client.Write("core.dll", "core v1");
    client.Write("old.dll", "old");
    client.Write("servintf.dll", "library v1");
    QDir().mkdir(client.File("servintf.dll.~del")); // the name aside is taken
    const auto before = FileContents(client.Path());
    try {
        Update();
        FAIL() << "the update must fail";
    } catch (const errors::ENError& e) {
        EXPECT_TRUE(e.Msg().startsWith(QStringLiteral("Не удалось обновить файл: "))) << e.Msg().toStdString();
    }
    auto after = FileContents(client.Path());
    // Staged copies may stay behind; every client file is back as it was.
    std::erase_if(after, [](const auto& kv) { return kv.first.endsWith(".~new"); });
    // The directory made in the test is not a file, so it counts neither in before nor in after.
    EXPECT_EQ(after, before);
    EXPECT_EQ(waits.Waits, (std::vector<int>{500, 1000, 1500}));
    EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);
    EXPECT_EQ(progress->Closed, 1);
}

// A folder that appears where the share has a file once the names are
// checked: the commit cannot give the staged file its name.
static void FolderAppearsWhileCopying(testkit::TProgressLog& progress, const QString& folder)
{
    progress.OnStatus = [folder](const QString& status) {
        if (status == QStringLiteral("Копируется файл: DATA"))
            QDir().mkdir(folder);
    };
}

// The failure happens at commit, after core.dll was staged. Every client file must still read as
// before.
TEST_F(ShareUpdate, FailedCommitRollsBack)
{
    share.Write("DATA", "data");
    client.Write("core.dll", "core v1");
    FolderAppearsWhileCopying(*progress, client.File("DATA"));
    const auto before = FileContents(client.Path());
    try {
        Update();
        FAIL() << "the update must fail";
    } catch (const errors::ENError& e) {
        EXPECT_TRUE(e.Msg().startsWith(QStringLiteral("Не удалось скопировать файл: "))) << e.Msg().toStdString();
    }
    auto after = FileContents(client.Path());
    std::erase_if(after, [](const auto& kv) { return kv.first.endsWith(".~new"); });
    EXPECT_EQ(after, before);
}

// The staged copy has the share file's size (7 bytes each) and its time, so it is committed
// instead of a fresh copy. The v3 content proves this. Neither leftover name remains.
TEST_F(ShareUpdate, StagedCopyEqualToTheSourceIsReused)
{
    client.Write("core.dll", "core v1");
    platform::SetLastWriteTime(client.File("core.dll"), 1500000000000);
    // A staged copy left by an interrupted run; the share file is touched so
    // a fresh copy would be told apart only by its content.
    client.Write("core.dll.~new", "core v3");
    share.Write("core.dll", "core v2");
    platform::SetLastWriteTime(client.File("core.dll.~new"), 1600000000000);
    platform::SetLastWriteTime(share.File("core.dll"), 1600000000000);
    Update();
    EXPECT_EQ(client.Read("core.dll"), "core v3");
    EXPECT_FALSE(QFile::exists(client.File("core.dll.~new")));
    EXPECT_FALSE(QFile::exists(client.File("core.dll.~del")));
}

// A staged copy that is a second name of another file (a hard link) is not
// taken, however well it matches: committed, the client file would share
// its content with that other name.
TEST_F(ShareUpdate, AStagedCopyWithASecondNameIsNotReused)
{
    testkit::TempDir outside;
    outside.Write("elsewhere.dll", "core v2");
    platform::SetLastWriteTime(outside.File("elsewhere.dll"), 1600000000000);
    platform::SetLastWriteTime(share.File("core.dll"), 1600000000000);
    client.Write("core.dll", "core v1");
    // The staged name shares its content with a file outside the client folder, so its link count
    // is 2.
    ASSERT_TRUE(testkit::MakeHardLink(outside.File("elsewhere.dll"), client.File("core.dll.~new")));
    Update();
    EXPECT_EQ(client.Read("core.dll"), "core v2");
    // A fresh copy was made, so neither name stays linked to the other and the outside file is
    // unchanged.
    EXPECT_EQ(LinkCount(client.File("core.dll")), 1u);
    EXPECT_EQ(LinkCount(outside.File("elsewhere.dll")), 1u);
    EXPECT_EQ(outside.Read("elsewhere.dll"), "core v2");
}

// The ".~del" and ".~new" names fall under the Help mask but are not treated as client files to
// compare.
TEST_F(ShareUpdate, StagingLeftoversAreNotClientFiles)
{
    // Names left by an earlier run whose moved-aside file could not be
    // deleted, under a mask that matches them too.
    share.Write("Help/a.chm", "help version 2");
    share.Write("Help/b.chm", "help b");
    client.Write("Help/a.chm", "help v1");
    client.Write("Help/a.chm.~del", "left by an earlier run");
    client.Write("Help/b.chm.~new", "staged by an earlier run");
    client.Write("Help/c.chm", "gone from the share");
    client.Write("Help/c.chm.~del", "left by an earlier run");
    client.Write("Help/d.chm.~del", "a leftover of a file no longer there");
    Update({"CLIENT", "HELP"});
    EXPECT_EQ(FileContents(client.File("Help")),
              (std::map<QString, QByteArray>{{"a.chm", "help version 2"}, {"b.chm", "help b"}}));
    // The copies are servintf.dll, core.dll, Main.DFM, a.chm and b.chm. The leftovers of a.chm and
    // c.chm and the stale b.chm stage also go, yet do not count in Max.
    EXPECT_EQ(progress->Max, 7); // five copies, c.chm and the unrelated leftover deleted
}

// A resume record left by the server engine is no client file; it goes
// with its target when the target is copied or deleted. (A share offering
// such a name is refused: see the hostile names.)
TEST_F(ShareUpdate, ResumeRecordsAreNoFilesAndGoWithTheirTargets)
{
    share.Write("Help/a.chm", "help version 2");
    client.Write("Help/a.chm.~new", "half of a");
    client.Write("Help/a.chm.~res", "CRC=1\nTIME=\n");
    client.Write("gone.dll", "gone from the share");
    client.Write("gone.dll.~res", "CRC=2\nTIME=\n");
    Update({"CLIENT", "HELP"});
    EXPECT_EQ(FileContents(client.File("Help")), (std::map<QString, QByteArray>{{"a.chm", "help version 2"}}));
    EXPECT_FALSE(QFile::exists(client.File("gone.dll")));
    EXPECT_FALSE(QFile::exists(client.File("gone.dll.~res")));
    // The ".~res" files add nothing to Max: four copies and one deletion.
    EXPECT_EQ(progress->Max, 5); // four copies and gone.dll
}

// Deleting gone.dll takes its staged copy along, and no ".~del" name of either one remains.
TEST_F(ShareUpdate, AStagedCopyOfADeletedFileGoesWithIt)
{
    client.Write("gone.dll", "gone from the share");
    client.Write("gone.dll.~new", "staged by an interrupted run");
    Update();
    EXPECT_FALSE(QFile::exists(client.File("gone.dll")));
    EXPECT_FALSE(QFile::exists(client.File("gone.dll.~new")));
    EXPECT_FALSE(QFile::exists(client.File("gone.dll.~new.~del")));
    EXPECT_FALSE(QFile::exists(client.File("gone.dll.~del")));
}

// The commit fails on DATA, and the rollback restores both the deleted file and its staged copy.
TEST_F(ShareUpdate, AStagedCopyOfADeletedFileComesBackOnRollback)
{
    client.Write("gone.dll", "gone from the share");
    client.Write("gone.dll.~new", "staged by an interrupted run");
    share.Write("DATA", "data");
    FolderAppearsWhileCopying(*progress, client.File("DATA")); // the commit fails
    try {
        Update();
        FAIL() << "the update must fail";
    } catch (const errors::ENError&) {}
    EXPECT_EQ(client.Read("gone.dll"), "gone from the share");
    EXPECT_EQ(client.Read("gone.dll.~new"), "staged by an interrupted run");
}

TEST_F(ShareUpdate, BootLogTellsEveryFileAndTheError)
{
    // The temporary boot log brings fresh settings, which is why the fixture's setting is applied
    // again.
    const testkit::TempBootLog bootLog;
    support::SetProgressWindowsAllowed(true); // as the fixture had it before the boot log's fresh settings
    const QString logFile = support::BootLogFileName();
    client.Write("old.dll", "old");
    Update();
    QFile::remove(share.File("servintf.dll"));
    auto engine = Engine();
    // The second run fails because the required servintf.dll is missing from the share. The log
    // must hold that error as well as the first run's file lines.
    EXPECT_THROW(engine->UpdateFiles({"CLIENT"}), errors::ENError);
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << logFile.toStdString();
    const QString log = QString::fromUtf8(f.readAll());
    const QString lines[] = {
        QStringLiteral("Копируется файл: core.dll"),
        QStringLiteral("Копируется файл: Forms\\Main.DFM"),
        QStringLiteral("Удаляется файл: old.dll"),
        QStringLiteral("Папка: ") + engine->UpdatePath() + QStringLiteral(" не содержит необходимых файлов."),
    };
    // Each logged entry follows a space and ends with CRLF.
    for (const QString& line : lines)
        EXPECT_TRUE(log.contains(u' ' + line + QStringLiteral("\r\n"))) << line.toStdString() << "\n"
                                                                        << log.toStdString();
}

TEST_F(ShareUpdate, ShareErrors)
{
    // The cases run in order on the same share: the second removes the whole share after the first
    // removed one file. Each message is formatted with the engine's UpdatePath.
    struct Case {
        std::function<void()> prepare;
        QString message;
    } cases[] = {
        {[&] { QFile::remove(share.File("servintf.dll")); },
         QStringLiteral("Папка: %1 не содержит необходимых файлов.")},
        {[&] { QDir(share.Path()).removeRecursively(); }, QStringLiteral("Указанный путь: %1 не доступен. ")},
    };
    for (const Case& c : cases) {
        c.prepare();
        auto engine = Engine();
        try {
            engine->UpdateFiles({"UPDATER"});
            FAIL();
        } catch (const errors::ENError& e) {
            EXPECT_EQ(e.Msg(), c.message.arg(engine->UpdatePath()));
            EXPECT_EQ(e.Code(), -1);
        }
    }
    // Both errors come before any copying, so the client folder stays empty.
    EXPECT_TRUE(FileContents(client.Path()).empty());
}

TEST_F(ShareUpdate, NoMatchingShareFileIsAnError)
{
    // Here the share path has no trailing slash and the second argument is true, which ExShare
    // reports back.
    auto engine = std::make_unique<TUpdateFromShare>(share.Path(), true, QString::fromUtf8(kDescription),
                                                     client.Path());
    // A mask that matches no share file is an error rather than an empty result.
    EXPECT_THROW(engine->CompareWithShare({"*.none"}, [](const QString&, TActionUpdate) {}), errors::ENError);
    EXPECT_EQ(engine->GetEngineParams(), "/UPDATESHAREPATH:" + platform::EnginePath(share.Path()));
    EXPECT_TRUE(engine->ExShare());
}

// Names only a Linux share can hold (on Windows a backslash separates
// folders, so no share file is named "..\escape.dll").
using ShareUpdateLinuxOnlyTest = ShareUpdate;

// The client folder is a subfolder, so a name that climbs one level would land in the temporary
// folder around it. The whole run is refused first, and inner/core.dll is left unchanged.
TEST_F(ShareUpdateLinuxOnlyTest, NamesLeavingTheClientFolderAreRefusedBeforeAnythingIsTouched)
{
    QDir().mkpath(client.File("inner"));
    client.Write("inner/core.dll", "core v1");
    // On this file system a backslash is an ordinary character of a name.
    share.Write("..\\escape.dll", "evil");
    auto engine = std::make_unique<TUpdateFromShare>(share.Path(), false, QString::fromUtf8(kDescription),
                                                     client.File("inner"));
    try {
        engine->UpdateFiles({"CLIENT"});
        FAIL();
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Недопустимое имя файла: ..\\escape.dll"));
    }
    EXPECT_EQ(FileContents(client.Path()), (std::map<QString, QByteArray>{{"inner/core.dll", "core v1"}}));
}

// POSIX links (Windows: a privilege; wine's are partial).

TEST_F(ShareUpdateLinuxOnlyTest, LinksOutOfTheShareAreNotFollowed)
{
    testkit::TempDir outside;
    outside.Write("secret.dll", "secret");
    ASSERT_TRUE(testkit::MakeLink(outside.File("secret.dll"), share.File("leak.dll")));
    ASSERT_TRUE(testkit::MakeLink(QStringLiteral("core.dll"), share.File("alias.dll")));
    Update();
    EXPECT_FALSE(QFile::exists(client.File("leak.dll")));
    EXPECT_EQ(client.Read("alias.dll"), "core v2");
    EXPECT_FALSE(QFileInfo(client.File("alias.dll")).isSymLink());
}

