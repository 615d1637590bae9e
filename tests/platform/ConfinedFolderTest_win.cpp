// The confined folder on Windows: the operations beneath it work through
// the folder's handle, a path that climbs out fails, confinements nest, and
// the folder opened when the object was made is the one used even after it
// was renamed. (A folder on the way swapped for a symbolic link or a
// junction is refused too; making one needs a privilege, so that case is
// left to the Linux test.)
#include "platform/ConfinedFolder.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/OsError.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace platform;

namespace {

bool Raises(const std::function<void()>& action)
{
    try {
        action();
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

struct TOperation {
    const char* Name;
    std::function<bool(const QString& out, const QString& elsewhere)> Run;
};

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
        {"rename out",
         [](const QString& out, const QString& elsewhere) {
             return RenameNoReplace(out + "\\other.bpl", elsewhere + "\\other.bpl");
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
         [](const QString& out, const QString&) {
             return KeepAttributes(out + "\\victim.bpl", NewFileAttributes("MZ", 2));
         }},
        {"make folders", [](const QString& out, const QString&) { return ForceDirectories(out + "\\NEW\\DEEP"); }},
        {"list", [](const QString& out, const QString&) { return ListDirectory(out).size() >= 2; }},
        {"read", [](const QString& out, const QString&) {
             size_t got = 0;
             return !Raises([&] { ReadFileBlocks(out + "\\victim.bpl", 4, [&](const char*, size_t n) { got += n; }); })
                 && got > 0;
         }},
    };
    return operations;
}

class ConfinedFolderWin : public ::testing::Test {
protected:
    testkit::TempDir FRoot;
    const QString FClient = FRoot.File("client");

    void Fill() const
    {
        FRoot.Write("client/OUT/victim.bpl", "client's own");
        FRoot.Write("client/OUT/other.bpl", "client's other");
        FRoot.Write("elsewhere/staged.bpl", "staged");
        QFile::remove(FClient + "/OUT/staged.bpl");
        QFile::remove(FClient + "/OUT/victim.bpl.~del");
        QFile::remove(FRoot.File("elsewhere/other.bpl"));
        QFile(FClient + "/OUT/victim.bpl").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString Out() const { return EnginePath(FClient) + "\\OUT"; }
    QString Elsewhere() const { return EnginePath(FRoot.File("elsewhere")); }
};

} // namespace

TEST_F(ConfinedFolderWin, OperationsBeneathAndElsewhereWork)
{
    for (const bool confine : {true, false}) {
        SCOPED_TRACE(confine ? "confined" : "not confined");
        std::optional<TConfinedFolder> confined;
        Fill();
        if (confine) {
            confined.emplace(EnginePath(FClient));
            ASSERT_TRUE(confined->Active());
        }
        for (const TOperation& operation : Operations()) {
            SCOPED_TRACE(operation.Name);
            Fill();
            EXPECT_TRUE(operation.Run(Out(), Elsewhere())) << LastOsError().Text().toStdString();
        }
        EXPECT_TRUE(QFileInfo(FClient + "/OUT/NEW/DEEP").isDir());
        // The names beneath it are matched ignoring case, as the system's are.
        EXPECT_TRUE(FileExists(EnginePath(FClient).toUpper() + "\\out\\VICTIM.BPL"));
        EXPECT_EQ(ResolvePathNoCase(EnginePath(FClient), "out\\VICTIM.bpl"), EnginePath(FClient) + "\\OUT\\victim.bpl");
        QDir(FClient).removeRecursively();
    }
}

TEST_F(ConfinedFolderWin, ClimbingOutFailsAndConfinementsNest)
{
    Fill();
    FRoot.Write("outside/victim.bpl", "not the client's");
    {
        const TConfinedFolder outer(EnginePath(FRoot.Path()));
        {
            const TConfinedFolder inner(EnginePath(FClient));
            EXPECT_FALSE(RemoveFile(EnginePath(FClient) + "\\OUT\\..\\..\\outside\\victim.bpl"));
            EXPECT_TRUE(LastOsError().IsSet());
            EXPECT_FALSE(CreateFoldersBeneath(EnginePath(FClient) + "\\..\\escape").value_or(true));
        }
        // The outer one is in force again: the same path is beneath it, and
        // climbing out of the client folder is refused all the same.
        EXPECT_FALSE(RemoveFile(EnginePath(FRoot.Path()) + "\\client\\..\\outside\\victim.bpl"));
        EXPECT_EQ(FRoot.Read("outside/victim.bpl"), "not the client's");
        EXPECT_TRUE(RemoveFile(EnginePath(FRoot.Path()) + "\\outside\\victim.bpl"));
    }
    EXPECT_FALSE(CreateFoldersBeneath(EnginePath(FClient) + "\\X").has_value());
}

// The folder opened when the object was made stays the one used: renamed
// meanwhile, it still gets what is written under its old path.
TEST_F(ConfinedFolderWin, TheFolderOpenedIsTheOneUsedAfterARename)
{
    Fill();
    const TConfinedFolder confined(EnginePath(FClient));
    ASSERT_TRUE(confined.Active());
    ASSERT_TRUE(QDir(FRoot.Path()).rename("client", "client.moved"));
    {
        TNewFile f(Out() + "\\written.bpl");
        f.Write("w", 1);
    }
    EXPECT_EQ(FRoot.Read("client.moved/OUT/written.bpl"), "w");
    EXPECT_FALSE(QFileInfo::exists(FClient));
}
