#include "update/UpdaterTransaction.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "platform/Files.h"
#include "testkit/ScopedUpdaterTransaction.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>


using namespace update;
using T = TUpdaterTransaction;

namespace {

class Transaction : public ::testing::Test {
protected:
    QString P(const QString& name) const { return platform::EnginePath(d.File(name)); }
    // Stages a replacement of an existing file (or a new file when old is
    // null) the way the engines do.
    void Stage(const QString& name, const char* oldContent, const char* newContent)
    {
        if (oldContent) {
            d.Write(name + ".~del", oldContent);
            T::GlobalAddChange(P(name + ".~del"), actDelete);
        }
        if (newContent) {
            d.Write(name + ".~new", newContent);
            T::GlobalAddChange(P(name + ".~new"), actCopy);
        }
    }
    QStringList Files() const { return QDir(d.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    testkit::TempDir d;
    const testkit::TScopedUpdaterTransaction transaction;
};

} // namespace

TEST_F(Transaction, CommitsInNameOrderAndDeletesMovedAsideFiles)
{
    Stage("B", "oldB", "newB");
    Stage("a", nullptr, "newA");
    Stage("C", "oldC", nullptr);
    T::GlobalAddChange(P("B.~new"), actDelete); // a second recording changes nothing
    T::GlobalCommitChanges();
    ASSERT_EQ(T::Instance()->CommitedChanges().size(), 2u);
    EXPECT_EQ(T::Instance()->CommitedChanges()[0].Name, P("a"));
    EXPECT_EQ(T::Instance()->CommitedChanges()[1].Name, P("B"));
    EXPECT_EQ(Files(), (QStringList{"B", "a"}));
    EXPECT_EQ(d.Read("B"), "newB");
}

TEST_F(Transaction, ChangesBeforeInitAreLost)
{
    T::GlobalFreeInstance();
    T::GlobalAddChange(P("x.~new"), actCopy);
    EXPECT_EQ(T::Instance(), nullptr);
    T::GlobalCommitChanges();
    ASSERT_NE(T::Instance(), nullptr);
    EXPECT_TRUE(T::Instance()->ChangesList().empty());
}

TEST_F(Transaction, FailedRenameRollsBackWhatWasCommitted)
{
    Stage("A", "oldA", "newA");
    Stage("B", nullptr, "newB");
    d.Write("B", "in the way");
    try {
        T::GlobalCommitChanges();
        FAIL() << "commit must fail";
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Не удалось скопировать файл: ") + P("B"));
        EXPECT_EQ(e.Code(), -1);
    }
    T::GlobalRollbackChanges();
    EXPECT_EQ(d.Read("A"), "oldA");
    EXPECT_EQ(d.Read("A.~new"), "newA");
    EXPECT_EQ(d.Read("B"), "in the way");
    EXPECT_EQ(Files(), (QStringList{"A", "A.~new", "B", "B.~new"}));
}

TEST_F(Transaction, RollbackAfterStagingRestoresEveryMovedAsideFile)
{
    Stage("A", "oldA", "newA");
    Stage("B", "oldB", nullptr);
    T::GlobalRollbackChanges();
    EXPECT_EQ(Files(), (QStringList{"A", "A.~new", "B"}));
    EXPECT_EQ(d.Read("A"), "oldA");
    EXPECT_EQ(d.Read("B"), "oldB");
}

TEST_F(Transaction, RollbackAfterFailedDeletionLeavesNoTargetWithoutFile)
{
    Stage("A", nullptr, "newA"); // a new file
    Stage("B", "oldB", "newB"); // its old copy is deleted before the failure
    Stage("C", "oldC", "newC"); // its old copy vanished: deleting it fails
    Stage("D", "oldD", "newD"); // not reached by the deletion pass
    ASSERT_TRUE(platform::RemoveFile(P("C.~del")));
    EXPECT_THROW(T::GlobalCommitChanges(), errors::EOSError);
    T::GlobalRollbackChanges();
    EXPECT_EQ(d.Read("B"), "newB");
    EXPECT_EQ(d.Read("C"), "newC");
    EXPECT_EQ(d.Read("D"), "oldD");
    EXPECT_EQ(Files(), (QStringList{"A.~new", "B", "C", "D", "D.~new"}));
}

TEST_F(Transaction, NamesSpelledWithDoubledBackslashesAreOneFile)
{
    // The staged name of B carries a doubled backslash, its moved-aside name
    // does not: they still name one target, whose old copy the commit has
    // deleted before it failed, so rollback must keep its new content.
    const QString folder = platform::EnginePath(d.Path());
    d.Write("B.~del", "oldB");
    T::GlobalAddChange(folder + "\\B.~del", actDelete);
    d.Write("B.~new", "newB");
    T::GlobalAddChange(folder + "\\\\B.~new", actCopy);
    Stage("C", "oldC", "newC");
    ASSERT_TRUE(platform::RemoveFile(P("C.~del")));
    EXPECT_THROW(T::GlobalCommitChanges(), errors::EOSError);
    T::GlobalRollbackChanges();
    EXPECT_EQ(d.Read("B"), "newB");
    EXPECT_EQ(d.Read("C"), "newC");
    EXPECT_EQ(Files(), (QStringList{"B", "C"}));
}

TEST(DeleteFileForced, RemovesReadOnlyFilesAndRaisesForMissingOnes)
{
    testkit::TempDir d;
    const QString f = d.Write("ro", "x");
    ASSERT_TRUE(platform::SetReadOnly(f));
    T::DeleteFileForced(f);
    EXPECT_FALSE(platform::FileAttributesOf(f));
    EXPECT_THROW(T::DeleteFileForced(f), errors::EOSError);
}

// Whether a name is recorded: ignoring case, whatever the action, among
// many records added out of order.
TEST_F(Transaction, RecordsFindsEveryRecordedNameIgnoringCase)
{
    for (int i = 999; i >= 0; --i)
        T::GlobalAddChange(QStringLiteral("C:\\Client\\F%1.bpl%2").arg(i, 4, 10, QChar(u'0')).arg(i % 2 ? ".~del" : ".~new"),
                           i % 2 ? actDelete : actCopy);
    const T* t = T::Instance();
    ASSERT_NE(t, nullptr);
    const struct {
        const char* name;
        bool recorded;
    } cases[] = {
        {"C:\\Client\\F0000.bpl.~new", true}, {"c:\\client\\f0999.BPL.~DEL", true},
        {"C:\\Client\\F0500.bpl.~new", true}, {"C:\\Client\\F0500.bpl.~del", false},
        {"C:\\Client\\F1000.bpl.~new", false}, {"C:\\Client\\F0001.bpl", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t->Records(QString::fromUtf8(c.name)), c.recorded) << c.name;
}
