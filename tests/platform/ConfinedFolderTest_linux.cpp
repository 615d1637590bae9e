// The confined folder: with one in force, a folder below it swapped for a
// link to an outside folder after its paths were made leads no operation
// out - each one fails and the outside folder stays as it was - while the
// same operations on real folders below it work, and paths elsewhere are
// not affected. Linux only: the links are made with symlink(2).
#include "platform/ConfinedFolder.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/OsError.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace platform;

struct TOperation {
    const char* Name;
    // Works on client/OUT/victim.bpl (and its neighbours); true when it
    // reports success.
    std::function<bool(const QString& out, const QString& elsewhere)> Run;
};

bool Raises(const std::function<void()>& action)
{
    try {
        action();
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

const std::vector<TOperation>& Operations()
{
    static const std::vector<TOperation> operations{
        {"remove", [](const QString& out, const QString&) { return RemoveFile(out + "\\victim.bpl"); }},
        {"rename aside",
         [](const QString& out, const QString&) {
             return RenameNoReplace(out + "\\victim.bpl", out + "\\victim.bpl.~del");
         }},
        {"rename into",
         [](const QString& out, const QString& elsewhere) {
             return RenameNoReplace(elsewhere + "\\staged.bpl", out + "\\staged.bpl");
         }},
        {"rename replacing",
         [](const QString& out, const QString&) {
             return RenameReplacing(out + "\\other.bpl", out + "\\victim.bpl");
         }},
        {"create",
         [](const QString& out, const QString&) { return !Raises([&] { TNewFile f(out + "\\victim.bpl"); }); }},
        {"reopen",
         [](const QString& out, const QString&) {
             bool opened = false;
             return !Raises([&] { opened = TNewFile::Reopen(out + "\\victim.bpl", 0) != nullptr; }) && opened;
         }},
        {"copy onto",
         [](const QString& out, const QString& elsewhere) {
             return !Raises([&] { CopyFileKeepingTime(elsewhere + "\\staged.bpl", out + "\\victim.bpl"); });
         }},
        {"time", [](const QString& out, const QString&) { return !Raises([&] { SetLastWriteTime(out + "\\victim.bpl", 0); }); }},
        {"clear read-only", [](const QString& out, const QString&) { return ClearReadOnly(out + "\\victim.bpl"); }},
        {"set read-only", [](const QString& out, const QString&) { return SetReadOnly(out + "\\victim.bpl"); }},
        {"keep attributes",
         [](const QString& out, const QString&) { return KeepAttributes(out + "\\victim.bpl", TKeptAttributes(0600)); }},
        {"make folders", [](const QString& out, const QString&) { return ForceDirectories(out + "\\NEW\\DEEP"); }},
        {"list", [](const QString& out, const QString&) { return !ListNames(out).isEmpty(); }},
    };
    return operations;
}

class ConfinedFolder : public ::testing::Test {
protected:
    testkit::TempDir FRoot;
    const QString FClient = FRoot.File("client");
    const QString FOutside = FRoot.File("outside");

    // client/OUT/{victim,other}.bpl; outside/{victim,other}.bpl; a staged
    // file beside the client folder.
    void SetUp() override
    {
        FRoot.Write("client/OUT/victim.bpl", "client's own");
        FRoot.Write("client/OUT/other.bpl", "client's other");
        FRoot.Write("outside/victim.bpl", "not the client's");
        FRoot.Write("outside/other.bpl", "not the client's either");
        FRoot.Write("elsewhere/staged.bpl", "staged");
        QFile(FRoot.File("outside/victim.bpl")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        FOutsidePermissions = QFileInfo(FRoot.File("outside/victim.bpl")).permissions();
    }
    QFileDevice::Permissions FOutsidePermissions;

    QString Out() const { return EnginePath(FClient) + "\\OUT"; }
    QString Elsewhere() const { return EnginePath(FRoot.File("elsewhere")); }

    // Swaps client/OUT for a link to the outside folder.
    void SwapOutForLink() const
    {
        ASSERT_TRUE(QDir(FClient).rename("OUT", "OUT.real"));
        ASSERT_TRUE(QFile::link(FOutside, FClient + "/OUT"));
    }

    void ExpectOutsideUntouched() const
    {
        EXPECT_EQ(QDir(FOutside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"other.bpl", "victim.bpl"}));
        EXPECT_EQ(FRoot.Read("outside/victim.bpl"), "not the client's");
        EXPECT_EQ(FRoot.Read("outside/other.bpl"), "not the client's either");
        EXPECT_EQ(QFileInfo(FRoot.File("outside/victim.bpl")).permissions(), FOutsidePermissions);
    }
};

TEST_F(ConfinedFolder, AFolderSwappedForALinkLeadsNoOperationOut)
{
    const TConfinedFolder confined(EnginePath(FClient));
    ASSERT_TRUE(confined.Active());
    SwapOutForLink();
    for (const TOperation& operation : Operations()) {
        SCOPED_TRACE(operation.Name);
        EXPECT_FALSE(operation.Run(Out(), Elsewhere()));
        ExpectOutsideUntouched();
    }
    EXPECT_TRUE(QFileInfo::exists(FRoot.File("elsewhere/staged.bpl")));
    // Reading what a path names reports nothing there either.
    EXPECT_FALSE(FileExists(Out() + "\\victim.bpl"));
    EXPECT_EQ(FileSize(Out() + "\\victim.bpl"), -1);
    EXPECT_FALSE(FileAttributesOf(Out() + "\\victim.bpl").has_value());
    EXPECT_FALSE(DirectoryExists(Out() + "\\NEW"));
    EXPECT_TRUE(Raises([&] { ReadFileBlocks(Out() + "\\victim.bpl", 64, [](const char*, size_t) {}); }));
    RemoveFile(Out() + "\\victim.bpl");
    EXPECT_EQ(LastOsError().Code != 0, true);
}

// The same operations work on the real folder, with the confinement and
// without; and without it, the link is followed as before.
TEST_F(ConfinedFolder, OperationsBeneathAndElsewhereWork)
{
    for (const bool confine : {true, false}) {
        SCOPED_TRACE(confine ? "confined" : "not confined");
        SetUp();
        std::optional<TConfinedFolder> confined;
        if (confine)
            confined.emplace(EnginePath(FClient));
        for (const TOperation& operation : Operations()) {
            SCOPED_TRACE(operation.Name);
            FRoot.Write("client/OUT/victim.bpl", "client's own");
            FRoot.Write("client/OUT/other.bpl", "client's other");
            FRoot.Write("elsewhere/staged.bpl", "staged");
            QFile::remove(FClient + "/OUT/staged.bpl");
            QFile::remove(FClient + "/OUT/victim.bpl.~del");
            EXPECT_TRUE(operation.Run(Out(), Elsewhere()));
        }
        EXPECT_TRUE(QFileInfo(FClient + "/OUT/NEW/DEEP").isDir());
        // Paths outside the client folder are not confined.
        QFile::remove(FRoot.File("elsewhere/moved.bpl"));
        EXPECT_TRUE(RenameNoReplace(Elsewhere() + "\\staged.bpl", Elsewhere() + "\\moved.bpl"));
        EXPECT_TRUE(ForceDirectories(Elsewhere() + "\\A\\B"));
        QDir(FClient).removeRecursively();
    }
}

// A path that climbs out of the folder, and confinements that nest.
TEST_F(ConfinedFolder, ClimbingOutFailsAndConfinementsNest)
{
    {
        const TConfinedFolder outer(EnginePath(FRoot.Path()));
        {
            const TConfinedFolder inner(EnginePath(FClient));
            EXPECT_FALSE(RemoveFile(EnginePath(FClient) + "\\OUT\\..\\..\\outside\\victim.bpl"));
            ExpectOutsideUntouched();
        }
        // The outer one is in force again: a link below it is refused.
        SwapOutForLink();
        EXPECT_FALSE(RemoveFile(Out() + "\\victim.bpl"));
        ExpectOutsideUntouched();
    }
    // None in force: the link is followed as any path's is.
    EXPECT_TRUE(FileExists(Out() + "\\victim.bpl"));
}

} // namespace
