// The file-operation record and the skipped flush of a fault build: a child
// process (a death test, so that it reads the variables afresh) makes
// changes through the file layer; the parent reads what it recorded.
#include "platform/FaultPoint.h"
#include "platform/FileOpRecord.h"
#include "platform/Files.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// The death-test child runs the test body again: it finds the parent's
// folder in this variable.
constexpr const char* kFolderVariable = "FILE_OP_RECORD_TEST_FOLDER";

QString SharedFolder(const testkit::TempDir& own)
{
    return qEnvironmentVariableIsSet(kFolderVariable) ? qEnvironmentVariable(kFolderVariable) : own.Path();
}

// Runs in the child: every kind of change, recorded; the flushes named by
// `skip` are left out.
void ChangeEverything(const QString& folder, const char* skip)
{
    ::setenv("UPDATER_FS_RECORD", (folder + "/record").toLocal8Bit().constData(), 1);
    ::setenv("UPDATER_FAULT_SKIP_FLUSH", skip, 1);
    {
        TNewFile file(folder + "/a b");
        file.Write("hello", 5);
        file.Truncate(4);
        file.SetAttributes(TKeptAttributes(0640));
        file.SetLastWriteTime(UtcMsToLocalMs(1700000000000));
        file.Sync();
        file.Close();
    }
    RenameNoReplace(folder + "/a b", folder + "/c");
    CopyFileKeepingTime(folder + "/c", folder + "/d");
    RenameReplacing(folder + "/d", folder + "/c");
    SyncFolder(folder);
    RemoveFile(folder + "/c");
    FlushFileSystem(folder);
    std::exit(0);
}

} // namespace

class FileOpRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!FaultPointsBuilt())
            GTEST_SKIP() << "built without UPDATER_FAULT_POINTS";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    QStringList RecordedLines() const
    {
        QFile record(Folder + "/record");
        EXPECT_TRUE(record.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(record.readAll()).replace(Folder, QStringLiteral("F"));
        return text.split(u'\n', Qt::SkipEmptyParts);
    }

    testkit::TempDir d;
    const QString Folder = SharedFolder(d);
    const testkit::TScopedEnv Shared{kFolderVariable, Folder.toLocal8Bit()};
};

TEST_F(FileOpRecordTest, EveryChangeIsRecordedBeforeItIsMade)
{
    ASSERT_FALSE(Folder.contains(u' ')) << "the expected lines spell the folder as is";
    EXPECT_EXIT(ChangeEverything(Folder, ""), testing::ExitedWithCode(0), "");
    const QStringList expected{
        "create F/a%20b",
        "write F/a%20b 0 aGVsbG8=",
        "truncate F/a%20b 4",
        "mode F/a%20b 640",
        "time F/a%20b 1700000000000",
        "fsync F/a%20b",
        "rename-noreplace F/a%20b F/c",
        "create F/d",
        "write F/d 0 aGVsbA==",
        "mode F/d 640",
        "time F/d 1700000000000",
        "rename F/d F/c",
        "syncdir F",
        "unlink F/c",
        "syncfs F",
    };
    EXPECT_EQ(RecordedLines(), expected);
}

TEST_F(FileOpRecordTest, ASkippedFlushDoesNothingAndIsNotRecorded)
{
    // The flushes counted together: the file's fsync is the first, the
    // folder's sync the second, the syncfs the third.
    EXPECT_EXIT(ChangeEverything(Folder, "1,3"), testing::ExitedWithCode(0), "");
    const QStringList lines = RecordedLines();
    EXPECT_FALSE(lines.contains("fsync F/a%20b"));
    EXPECT_TRUE(lines.contains("syncdir F"));
    EXPECT_FALSE(lines.contains("syncfs F"));
    EXPECT_EQ(lines.size(), 13);
}

TEST_F(FileOpRecordTest, NothingIsRecordedWithoutTheVariable)
{
    EXPECT_FALSE(FileOpRecording());
    RecordFileOp("unlink", Folder + "/x");
    EXPECT_FALSE(QFile::exists(Folder + "/record"));
}
