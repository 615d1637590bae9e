/*
 * Tests the update engine's shared operations one at a time: reading the resource description,
 * finding the first reachable path in a list, building the updater's command line, checking client
 * file names, and moving a file aside inside an updater transaction. TBareEngine stubs out
 * HasUpdates and UpdateFiles so the base class's own operations can be reached. Recording doubles
 * from testkit take the place of the busy cursor, the process starter and the waits, and they
 * count what the engine asked of them. Scoped testkit objects restore the command-line switches,
 * registry, process settings, updater parameters and transaction after each test.
 */
#include "update/UpdateEngine.h"

#include "errors/ENError.h"
#include "platform/FileHolders.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "settings/UpdaterParams.h"
#include "support/CmdLineSwitches.h"
#include "support/ProcessSettings.h"
#include "testkit/FileHold.h"
#include "testkit/RecordingBusyCursor.h"
#include "testkit/RecordingProcessStarter.h"
#include "testkit/RecordingWaits.h"
#include "testkit/ScopedCmdLineSwitches.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/ScopedUpdaterParams.h"
#include "testkit/ScopedUpdaterTransaction.h"
#include "testkit/TempDir.h"
#include "update/UpdaterTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace update;

namespace {

// Only resources whose REQUIRED is exactly "1" are names: INI ("0") and EXTRA (" 1", with a
// leading space) are left out. CLIENT's inner list is written "item" in lower case and is still
// read. Its empty PATH is dropped.
const char* kDescription = R"(<RESOURCELIST CAPTION="x"><Resource>
  <RESOURCE NAME="INI" REQUIRED="0"><ITEM><ITEM PATH="*.INI"/></ITEM></RESOURCE>
  <RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
  <RESOURCE NAME="CLIENT" REQUIRED="1"><item><ITEM PATH="MAINCONTROLLER.EXE"/><ITEM PATH=""/><ITEM PATH="*.bpl"/></item></RESOURCE>
  <RESOURCE NAME="EXTRA" REQUIRED=" 1"><ITEM><ITEM PATH="*.BPL"/><ITEM PATH="x\*.dll"/></ITEM></RESOURCE>
</Resource></RESOURCELIST>)";

// The shared operations on their own.
class TBareEngine : public TUpdateEngine {
public:
    using TUpdateEngine::TUpdateEngine;
    bool HasUpdates() override { return false; }
    void UpdateFiles(const QStringList&) override {}
};

} // namespace

TEST(UpdateEngine, ResourceNamesAndMasks)
{
    testkit::TempDir d;
    TBareEngine e(QString::fromUtf8(kDescription), d.Path());
    // UPDATER and CLIENT are the only resources whose REQUIRED is exactly "1", and they come back
    // in document order.
    EXPECT_EQ(e.GetResourceNames(), (QStringList{"UPDATER", "CLIENT"}));
    // Resource names are matched without regard to case. Masks come in resource order with
    // duplicates dropped case-insensitively, so EXTRA's "*.BPL" gives way to CLIENT's "*.bpl", and
    // the empty PATH adds nothing.
    EXPECT_EQ(e.GetResourceMasks({"client", "Extra"}), (QStringList{"MAINCONTROLLER.EXE", "*.bpl", "x\\*.dll"}));
    EXPECT_TRUE(e.GetResourceMasks({"none"}).isEmpty());
    // ExePath is the folder in the engine's path form with one trailing backslash.
    EXPECT_EQ(e.ExePath(), platform::EnginePath(d.Path()) + "\\");
    TBareEngine bare(QStringLiteral("<RESOURCELIST/>"), d.Path());
    EXPECT_TRUE(bare.GetResourceNames().isEmpty());
    // A description with no resources gives an empty name list, but asking it for masks throws
    // instead of returning an empty list.
    EXPECT_THROW(bare.GetResourceMasks({"x"}), errors::Exception);
    // The description is parsed in the constructor, so broken XML fails at construction.
    EXPECT_THROW(TBareEngine(QStringLiteral("<broken"), d.Path()), errors::Exception);
}

TEST(UpdateEngine, LookupPathTakesTheFirstExistingEntry)
{
    testkit::TempDir a, b;
    testkit::TRecordingBusyCursor cursor;
    const QString missing = a.File("missing");
    struct Case {
        QString list;
        QString expected;
    } cases[] = {
        {" ;" + a.Path() + "; " + b.Path(), a.Path()},
        {" ;" + missing + "; " + b.Path(), b.Path()},
        {" ;" + missing + ";\t", ""},
        {"\"" + missing + "\";\"" + b.Path() + "/\"", b.Path() + "/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUpdateEngine::LookupPath(c.list, false), c.expected) << c.list.toStdString();
    // With true as the second argument, a list with no existing entry raises ENError, and the
    // message quotes the whole list.
    try {
        TUpdateEngine::LookupPath(missing, true);
        FAIL();
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Ни один путь из списка ") + missing + QStringLiteral(" не доступен. "));
    }
    // Six is the five table lookups plus the failing one, so each call shows the busy cursor once.
    // A depth of 0 means every showing was undone, the throwing call included.
    EXPECT_EQ(cursor.Shown, 6);
    EXPECT_EQ(cursor.Depth, 0) << "the busy cursor goes away also after an error";
    // Spaces and semicolons outside quotes both split the list, and empty pieces are dropped. A
    // doubled quote inside quotes stands for one quote, so "e""f" becomes e"f.
    EXPECT_EQ(TUpdateEngine::SplitPathList("a b;\"c d\" ;;\"e\"\"f\""), (QStringList{"a", "b", "c d", "e\"f"}));
}

TEST(UpdateEngine, UpdaterArguments)
{
    // The caller's switches come first, then /ROOTPROCESS, then the share path if one is given,
    // then /UPDATEKIND. /UPDATEMODE appears in the call with false and no path, and not in the
    // call with true and a path. The path with a space stays one element.
    EXPECT_EQ(TUpdateEngine::UpdaterArguments({}, 42, true, "/UPDATESHAREPATH:\\\\srv\\my share", 1),
              (QStringList{"/ROOTPROCESS:42", "/UPDATESHAREPATH:\\\\srv\\my share", "/UPDATEKIND:1"}));
    EXPECT_EQ(TUpdateEngine::UpdaterArguments({"/INI:x.ini"}, 7, false, "", 3),
              (QStringList{"/INI:x.ini", "/ROOTPROCESS:7", "/UPDATEMODE", "/UPDATEKIND:3"}));
}

TEST(UpdateEngine, NamesLeavingTheClientFolderAreRefused)
{
    testkit::TempDir d;
    d.Write("Sub/File.txt", "x");
    TBareEngine e(QString::fromUtf8(kDescription), d.Path());
    // Each of these is refused: a parent step, a root reached with either kind of slash, a drive
    // letter with or without a slash, the empty name, and a ".." that follows a forward slash.
    for (const char* bad : {"..\\x", "a\\..\\..\\x", "\\etc\\passwd", "/etc/passwd", "C:\\x", "c:x", "", "a/../b"})
        EXPECT_THROW(e.ClientFilePath(QString::fromUtf8(bad)), errors::ENError) << bad;
    // Existing entries are found without regard to case, and the result uses the spelling on disk
    // ("Sub\File.txt"), not the one that was asked for.
    EXPECT_EQ(e.ClientFilePath("SUB\\file.TXT"), platform::EnginePath(d.Path()) + "\\Sub\\File.txt");
    // "..x" is an ordinary name rather than a parent step. A folder that does not exist keeps the
    // spelling it was given.
    EXPECT_EQ(e.ClientFilePath("new\\..x"), platform::EnginePath(d.Path()) + "\\new\\..x");
}

TEST(UpdateEngine, NamesFromAnUpdateSourceAreHeldToTheStricterRule)
{
    // The client folder's own names (its staging leftovers among them) pass
    // where a source's do not.
    for (const char* name :
         {"a.dll.", "a.dll ", "Sub.\\x.dll", "x.~new", "X.DLL.~DEL", "u.~jnl", "r.~Res", "S.~new\\a"}) {
        EXPECT_NO_THROW(TUpdateEngine::CheckRelativeName(QString::fromUtf8(name))) << name;
        EXPECT_THROW(TUpdateEngine::CheckSourceName(QString::fromUtf8(name)), errors::ENError) << name;
    }
    // These are not text: the replacement character, a lone high or low surrogate, and the
    // noncharacter U+FFFF.
    for (const QString& notText : {QStringLiteral("a\uFFFD.dll"), QString(QChar(0xD800)) + "a.dll",
                                   QString(QChar(0xDC00)) + "a.dll", QString(QChar(0xFFFF)) + "a.dll"})
        EXPECT_THROW(TUpdateEngine::CheckSourceName(notText), errors::ENError);
    // These pass: a double dot inside a name, a staging suffix that is not at the end, Cyrillic
    // letters, a leading backslash or dot, and a space inside a name.
    for (const char* name : {"a..dll", "x.~new.dll", "файл.dll", "\\SERVINTF.DLL", ".hidden", "Sub\\a b.dll"})
        EXPECT_NO_THROW(TUpdateEngine::CheckSourceName(QString::fromUtf8(name))) << name;
    EXPECT_NO_THROW(TUpdateEngine::CheckSourceName(QString::fromUtf8("\xF0\x9F\x98\x80.dll"))) << "a surrogate pair";
    // TwinKey ignores case, treats both slashes alike, collapses doubled ones, and gives
    // "\servintf.dll" the same key as "_servintf.DLL", so the announced name and its staged name
    // count as one file.
    EXPECT_EQ(TUpdateEngine::TwinKey("\\servintf.dll"), TUpdateEngine::TwinKey("_servintf.DLL"));
    EXPECT_EQ(TUpdateEngine::TwinKey("Sub//A.dll"), TUpdateEngine::TwinKey("sub\\a.DLL"));
}

TEST(UpdateEngine, TheServerInterfaceLibraryNameIsStagedBesideTheLoadedOne)
{
    // The server announces its interface library as "\SERVINTF.DLL": it is
    // written as "_SERVINTF.DLL", never over the library in use.
    testkit::TempDir d;
    // The library the program would have loaded sits in the folder, under the name that must not
    // be written.
    d.Write("servintf.dll", "loaded");
    TBareEngine e(QString::fromUtf8(kDescription), d.Path());
    const QString root = platform::EnginePath(d.Path());
    // The announced name maps, in any letter case, to "_SERVINTF.DLL" in upper case at the root.
    for (const char* name : {"\\SERVINTF.DLL", "\\servintf.dll", "\\ServIntf.Dll"})
        EXPECT_EQ(e.ClientFilePath(QString::fromUtf8(name)), root + "\\_SERVINTF.DLL") << name;
    // Only the exact one-level announced name is redirected. The underscore name itself, a doubled
    // backslash, a path below it, a parent step, a shortened name, another library with a leading
    // backslash, and the forward-slash form ending in ".." are all refused.
    for (const char* bad : {"\\_SERVINTF.DLL", "\\\\SERVINTF.DLL", "\\SERVINTF.DLL\\x", "\\..\\SERVINTF.DLL",
                            "\\SERVINTF.DL", "\\other.dll", "/SERVINTF.DLL/.."})
        EXPECT_THROW(e.ClientFilePath(QString::fromUtf8(bad)), errors::ENError) << bad;
}

TEST(UpdateEngine, StartUpdaterPassesOwnSwitchesAndTheEngineSource)
{
    // The starter records the program and its arguments instead of starting anything, for both
    // calls in the two scopes below.
    testkit::TRecordingProcessStarter starter;
    {
        const testkit::TScopedCmdLineSwitches none;
        // With no switches of the program's own, the updater gets only the generated ones.
        TUpdateEngine::StartUpdater(true, "/UPDATESHAREPATH:\\\\srv\\x", 4);
    }
    {
        const testkit::TScopedCmdLineSwitches own({"/INI:my file.ini", "/CACHE:c"});
        TUpdateEngine::StartUpdater(false, "", 3);
    }
    const QString pid = QString::number(platform::CurrentProcessId());
    ASSERT_EQ(starter.Started.size(), 2u);
    // The updater is started from GetExePath, the folder the engine itself runs from.
    EXPECT_EQ(starter.Started[0].first, TUpdateEngine::GetExePath() + "updater.exe");
    EXPECT_EQ(support::JoinCommandLine(starter.Started[0].second),
              "/ROOTPROCESS:" + pid + " /UPDATESHAREPATH:\\\\srv\\x /UPDATEKIND:4");
    // The program's own switches come first, each as one element; "my file.ini" keeps its space.
    EXPECT_EQ(starter.Started[1].second,
              (QStringList{"/INI:my file.ini", "/CACHE:c", "/ROOTPROCESS:" + pid, "/UPDATEMODE", "/UPDATEKIND:3"}));
}

TEST(UpdateEngine, GlobalParametersGiveTheDescriptionAndTheKind)
{
    const testkit::TScopedRegistry registry;
    const testkit::TScopedProcessSettings processSettings;
    // Sets the registry root that the settings are read under, inside the scoped registry.
    support::SetRegRoot(QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\1.0\\"));
    const testkit::TScopedUpdaterParams params;
    settings::UpdaterParams().Set_UpdateKind(4);
    {
        // Without arguments the engine takes its description from the global updater parameters,
        // so the names match those of kDescription, and its folder is GetExePath.
        TBareEngine e;
        EXPECT_EQ(e.GetResourceNames(), (QStringList{"UPDATER", "CLIENT"}));
        EXPECT_EQ(e.ExePath(), TUpdateEngine::GetExePath());
        testkit::TRecordingProcessStarter starter;
        // With no kind given, StartUpdater takes UpdateKind from the global parameters, here 4.
        TUpdateEngine::StartUpdater(false, {});
        ASSERT_EQ(starter.Started.size(), 1u);
        EXPECT_EQ(starter.Started[0].second.last(), "/UPDATEKIND:4");
    }
}

// Starts /bin/sh and /bin/sleep.
TEST(ProcessLinuxOnlyTest, DetachedStartAndWaitForTheEnd)
{
    testkit::TempDir d;
    const QString out = d.File("args.txt");
    platform::TProcessStarter starter;
    // The script writes each positional argument followed by "|" into the file named by $0, so "a
    // b" arriving as one argument shows that spaces survive.
    ASSERT_TRUE(starter.StartDetached("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "/X:1"}));
    // The child is detached and cannot be waited on, so the test polls for up to 200 × 10 ms = 2
    // s.
    for (int i = 0; i < 200 && d.Read("args.txt").isEmpty(); ++i)
        QThread::msleep(10);
    EXPECT_EQ(d.Read("args.txt"), "a b|/X:1|");

    QProcess child;
    child.start("/bin/sleep", {"0.3"});
    ASSERT_TRUE(child.waitForStarted());
    auto handle = platform::TProcessHandle::Open(child.processId());
    ASSERT_NE(handle, nullptr);
    // A 10 ms wait times out while sleep 0.3 is still running; a 5000 ms wait then sees it end.
    EXPECT_EQ(handle->Wait(10), platform::TProcessHandle::TWaitResult::Timeout);
    EXPECT_EQ(handle->Wait(5000), platform::TProcessHandle::TWaitResult::Ended);
    child.waitForFinished();
    EXPECT_EQ(platform::TProcessHandle::Open(0), nullptr);
    EXPECT_GT(platform::CurrentProcessId(), 0);
}

// Each test gets a fresh folder, an engine over it, recorded waits in place of real sleeps, and a
// scoped transaction that collects the changes MoveFileAside records.
class MoveAside : public ::testing::Test {
protected:
    const std::vector<TUpdaterTransaction::TChange>& Changes()
    {
        return TUpdaterTransaction::Instance()->ChangesList();
    }

    testkit::TempDir d;
    testkit::TRecordingWaits waits;
    TBareEngine e{QString::fromUtf8(kDescription), d.Path()};
    const testkit::TScopedUpdaterTransaction transaction;
};

TEST_F(MoveAside, MissingFileRecordsNothing)
{
    // A file that is not there is skipped: no change is recorded and nothing is thrown.
    e.MoveFileAside(platform::EnginePath(d.File("none")));
    EXPECT_TRUE(Changes().empty());
}

TEST_F(MoveAside, LeftoverIsReplacedAndTheMoveRecorded)
{
    // An old "a.dll.~del" is overwritten by the moved file. The change recorded is a delete of the
    // ".~del" name, and no wait was needed.
    const QString f = platform::EnginePath(d.Write("a.dll", "new"));
    d.Write("a.dll.~del", "leftover");
    e.MoveFileAside(f);
    EXPECT_EQ(d.Read("a.dll.~del"), "new");
    EXPECT_FALSE(platform::FileExists(f));
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].Name, f + ".~del");
    EXPECT_EQ(Changes()[0].Action, actDelete);
    EXPECT_TRUE(waits.Waits.empty());
}

TEST_F(MoveAside, RetriesAfterAWaitUntilTheNameIsFree)
{
    const QString f = platform::EnginePath(d.Write("a.dll", "x"));
    // A directory under the target name makes the rename fail until OnWait removes it during the
    // first wait.
    QDir().mkdir(d.File("a.dll.~del")); // blocks the rename until removed
    waits.OnWait = [&](int) { QDir().rmdir(d.File("a.dll.~del")); };
    e.MoveFileAside(f);
    EXPECT_EQ(waits.Waits, std::vector<int>{500});
    // Each wait goes with 101 pumps of the recorder, so one wait gives 101 and three waits give
    // 303.
    EXPECT_EQ(waits.Pumps, 101);
    EXPECT_EQ(Changes().size(), 1u);
}

// The file is held open by this program too: the details of the error name
// it where the system can tell (not under wine), then what the system said.
TEST_F(MoveAside, GivesUpAfterThreeAttempts)
{
    const QString f = platform::EnginePath(d.Write("sub//a.dll", "x"));
    QDir().mkdir(d.File("sub/a.dll.~del"));
    // The open handle keeps the file in use, so the rename keeps failing, and the system can name
    // this program as its holder.
    const testkit::TFileHold hold(d.File("sub/a.dll"));
    ASSERT_TRUE(hold.Held());
    const QStringList holders = platform::ProgramsHoldingFile(d.File("sub/a.dll"));
    if (!testkit::RunsUnderWine()) {
        EXPECT_EQ(holders, QStringList{QStringLiteral("%1 (%2)")
                                           .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                           .arg(platform::CurrentProcessId())});
    }
    try {
        // The path is passed with doubled backslashes, and the message below shows it with single
        // ones, so the name is normalized before it is reported.
        e.MoveFileAside(platform::EnginePath(d.Path()) + "\\\\sub\\\\a.dll");
        FAIL();
    } catch (const errors::ENError& err) {
        const QString text =
            QStringLiteral("Не удалось обновить файл: ") + platform::EnginePath(d.Path()) + "\\sub\\a.dll";
        EXPECT_EQ(err.Msg(), text);
        EXPECT_EQ(err.Message(), text);
        EXPECT_EQ(err.Code(), -1);
        // When holders are known, Info starts with "Файл используется: " and their list, and the
        // system's own text always follows.
        const QString named = holders.isEmpty() ? QString() : "Файл используется: " + holders.join(", ") + ". ";
        EXPECT_TRUE(err.Info().startsWith(named)) << err.Info().toStdString();
        EXPECT_GT(err.Info().size(), named.size()) << "the system's error follows";
    }
    // The three waits grow by 500 ms each, and then the engine gives up. Nothing is recorded, and
    // the file keeps its content.
    EXPECT_EQ(waits.Waits, (std::vector<int>{500, 1000, 1500}));
    EXPECT_EQ(waits.Pumps, 303);
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(d.Read("sub/a.dll"), "x");
}
