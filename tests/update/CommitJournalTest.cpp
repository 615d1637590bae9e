#include "update/CommitJournal.h"

#include "errors/ENError.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "testkit/ScopedUpdaterTransaction.h"
#include "testkit/TempDir.h"
#include "update/UpdaterTransaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace update;

namespace {

// Every file below a folder, relative name -> content.
QMap<QString, QByteArray> Tree(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return files;
}

class CommitJournalTest : public ::testing::Test {
protected:
    testkit::TempDir d;
    const QString FClient = d.File("client");
    QString Folder() const { return platform::EnginePath(FClient) + u'\\'; }
    void Write(const QString& name, const QByteArray& content) const { d.Write("client/" + name, content); }
    void WriteJournal(const TCommitJournal& journal) const { update::WriteJournal(Folder(), journal); }
};

const TCommitJournal kSample{TJournalState::Commit,
                             {{"Core.bpl", true, true},
                              {"Extra.bpl", false, true},
                              {"Old.bpl", true, false},
                              {QStringLiteral("подпапка\\имя 100%\nx"), true, true}}};

} // namespace

TEST_F(CommitJournalTest, RoundTripAndEveryTornOrAlteredTextIsRefused)
{
    for (const TJournalState state : {TJournalState::Staging, TJournalState::Commit, TJournalState::Done}) {
        TCommitJournal journal = kSample;
        journal.State = state;
        const QByteArray text = FormatJournal(journal);
        const std::optional<TCommitJournal> back = ParseJournal(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->State, state);
        EXPECT_EQ(back->Entries, journal.Entries);
        EXPECT_EQ(text.count('\n'), 3 + qsizetype(journal.Entries.size()));
        for (qsizetype n = 0; n < text.size(); ++n)
            EXPECT_FALSE(ParseJournal(text.left(n))) << "cut at " << n;
        for (qsizetype i = 0; i < text.size(); i += 7) {
            QByteArray altered = text;
            altered[i] = char(altered[i] ^ 0x20);
            EXPECT_FALSE(ParseJournal(altered)) << "byte " << i;
        }
    }
    // Written durably under its reserved name, and read back the same.
    ASSERT_TRUE(QDir().mkpath(FClient));
    WriteJournal(kSample);
    EXPECT_TRUE(JournalPath(Folder()).endsWith(kJournalSuffix));
    EXPECT_EQ(d.Read("client/commit.~jnl"), FormatJournal(kSample));
    EXPECT_FALSE(QFile::exists(d.File("client/commit-new.~jnl")));
    RemoveJournal(Folder());
    EXPECT_TRUE(QDir(FClient).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A commit killed in each state: the files as the kill left them, and what
// the next start makes of them. Core and Big are replaced, Extra is new, Old
// is deleted.
TEST_F(CommitJournalTest, RecoveryFinishesAfterPassOneAndUndoesBefore)
{
    struct Case {
        const char* what;
        TJournalState state;
        QMap<QString, QByteArray> before;
        QMap<QString, QByteArray> after;
        const char* logLine;
    };
    const TCommitJournal journal{
        TJournalState::Commit,
        {{"Big.bpl", true, true}, {"Core.bpl", true, true}, {"Extra.bpl", false, true}, {"Old.bpl", true, false}}};
    const Case cases[] = {
        {"pass 1 done, killed in pass 2",
         TJournalState::Done,
         {{"Big.bpl", "new big"},
          {"Core.bpl", "new core"},
          {"Core.bpl.~del", "old core"},
          {"Extra.bpl", "extra"},
          {"Old.bpl.~del", "old"},
          {"Keep.bpl", "keep"}},
         {{"Big.bpl", "new big"}, {"Core.bpl", "new core"}, {"Extra.bpl", "extra"}, {"Keep.bpl", "keep"}},
         "Interrupted update finished: 4 files"},
        {"pass 1 done but not yet flushed names",
         TJournalState::Done,
         {{"Big.bpl.~new", "new big"},
          {"Big.bpl.~del", "old big"},
          {"Core.bpl", "new core"},
          {"Core.bpl.~del", "old core"},
          {"Extra.bpl.~new", "extra"},
          {"Old.bpl.~del", "old"}},
         {{"Big.bpl", "new big"}, {"Core.bpl", "new core"}, {"Extra.bpl", "extra"}},
         "Interrupted update finished: 4 files"},
        {"killed in pass 1",
         TJournalState::Commit,
         {{"Big.bpl.~new", "new big"},
          {"Big.bpl.~del", "old big"},
          {"Core.bpl", "new core"},
          {"Core.bpl.~del", "old core"},
          {"Extra.bpl", "extra"},
          {"Old.bpl.~del", "old"}},
         {{"Big.bpl", "old big"},
          {"Big.bpl.~new", "new big"},
          {"Core.bpl", "old core"},
          {"Core.bpl.~new", "new core"},
          {"Extra.bpl.~new", "extra"},
          {"Old.bpl", "old"}},
         "Interrupted update undone: 4 files"},
        {"killed while staging",
         TJournalState::Staging,
         {{"Big.bpl.~del", "old big"},
          {"Big.bpl.~new", "new b"},
          {"Old.bpl.~del", "old"},
          {"Core.bpl", "old core"},
          {"sub/Deep.ocx.~del", "deep"},
          {"sub/Both.ocx", "both"},
          {"sub/Both.ocx.~del", "older"}},
         // sub/Deep.ocx is no file of this run's journal: its .~del was
         // left by another run and stays.
         {{"Big.bpl", "old big"},
          {"Big.bpl.~new", "new b"},
          {"Old.bpl", "old"},
          {"Core.bpl", "old core"},
          {"sub/Deep.ocx.~del", "deep"},
          {"sub/Both.ocx", "both"},
          {"sub/Both.ocx.~del", "older"}},
         "Interrupted update undone: 2 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(FClient).removeRecursively();
        for (auto it = c.before.begin(); it != c.before.end(); ++it)
            Write(it.key(), it.value());
        TCommitJournal written = journal;
        written.State = c.state;
        WriteJournal(written);

        const TRecoveryResult result = RecoverInterruptedCommit(Folder());
        EXPECT_EQ(Tree(FClient), c.after);
        EXPECT_EQ(RecoveryLogLines(result), QStringList{QString::fromUtf8(c.logLine)});
        // Nothing left to do at the start after that.
        EXPECT_EQ(RecoverInterruptedCommit(Folder()).Outcome, TRecoveryResult::recNone);
    }
}

// A journal that does not read back whole was never completed, so nothing
// was renamed on its behalf: it is removed and nothing else is touched. A
// temporary journal left by a kill goes too.
TEST_F(CommitJournalTest, TornJournalIsRemovedAndNothingElseTouched)
{
    Write("Core.bpl.~del", "old core");
    Write("Core.bpl.~new", "new core");
    const QByteArray text = FormatJournal(kSample);
    Write("commit.~jnl", text.left(text.size() / 2));
    Write("commit-new.~jnl", text);
    const TRecoveryResult result = RecoverInterruptedCommit(Folder());
    EXPECT_EQ(result.Outcome, TRecoveryResult::recDiscarded);
    EXPECT_EQ(RecoveryLogLines(result), QStringList{"Unreadable commit journal removed"});
    EXPECT_EQ(Tree(FClient), (QMap<QString, QByteArray>{{"Core.bpl.~del", "old core"}, {"Core.bpl.~new", "new core"}}));

    Write("commit-new.~jnl", text);
    EXPECT_EQ(RecoverInterruptedCommit(Folder()).Outcome, TRecoveryResult::recNone);
    EXPECT_FALSE(QFile::exists(d.File("client/commit-new.~jnl")));
}

// The journal is outside input: a name that leaves the client folder (by
// its spelling or through a link) is never acted on, and is reported.
// POSIX links (Windows: a privilege; wine's are partial).
using CommitJournalLinuxOnlyTest = CommitJournalTest;

TEST_F(CommitJournalLinuxOnlyTest, NamesOutsideTheClientFolderAreRefused)
{
    d.Write("outside/f.~del", "outside aside");
    d.Write("outside/f.~new", "outside staged");
    ASSERT_TRUE(QDir().mkpath(FClient));
    ASSERT_TRUE(QFile::link(d.File("outside"), FClient + "/link"));
    Write("In.bpl.~del", "old in");
    const QStringList bad{"..\\outside\\f",
                          "link\\f",
                          "\\" + platform::EnginePath(d.File("outside/f")).mid(1),
                          "C:\\outside\\f",
                          "sub\\..\\..\\outside\\f",
                          ".",
                          "a\\\\b"};
    TCommitJournal journal{TJournalState::Done, {}};
    for (const QString& name : bad)
        journal.Entries.push_back({name, true, true});
    journal.Entries.push_back({"In.bpl", true, false});
    WriteJournal(journal);

    const TRecoveryResult result = RecoverInterruptedCommit(Folder());
    EXPECT_EQ(result.Outcome, TRecoveryResult::recFinished);
    EXPECT_EQ(result.Count, 1);
    EXPECT_EQ(result.Problems.size(), bad.size());
    for (const QString& line : result.Problems)
        EXPECT_TRUE(line.startsWith("Commit journal names a file outside the client folder: ")) << line.toStdString();
    EXPECT_EQ(Tree(d.File("outside")),
              (QMap<QString, QByteArray>{{"f.~del", "outside aside"}, {"f.~new", "outside staged"}}));
    EXPECT_FALSE(QFile::exists(FClient + "/In.bpl.~del"));
}

// The transaction of a client folder keeps its journal only while it works:
// "staging" once the first file goes aside, gone after a commit and after a
// rollback. Without a folder no journal is written.
TEST_F(CommitJournalTest, TransactionWritesItsJournalOnlyWhileItWorks)
{
    using T = TUpdaterTransaction;
    const QString journal = FClient + "/commit.~jnl";
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        QDir(FClient).removeRecursively();
        T::GlobalInitInstance(Folder());
        const struct TFree {
            ~TFree() { T::GlobalFreeInstance(); }
        } free;
        Write("Core.bpl", "old core");
        T::GlobalBeginStaging();
        ASSERT_TRUE(QFile::exists(journal));
        const std::optional<TCommitJournal> staging = ParseJournal(d.Read("client/commit.~jnl"));
        ASSERT_TRUE(staging);
        EXPECT_EQ(staging->State, TJournalState::Staging);
        ASSERT_TRUE(QFile::rename(FClient + "/Core.bpl", FClient + "/Core.bpl.~del"));
        T::GlobalAddChange(Folder() + "Core.bpl.~del", actDelete);
        Write("Core.bpl.~new", "new core");
        T::GlobalAddChange(Folder() + "Core.bpl.~new", actCopy);
        Write("Extra.bpl.~new", "extra");
        T::GlobalAddChange(Folder() + "Extra.bpl.~new", actCopy);
        if (fail)
            Write("Extra.bpl", "in the way");
        try {
            T::GlobalCommitChanges();
            EXPECT_FALSE(fail);
        } catch (const errors::ENError&) {
            EXPECT_TRUE(fail);
            EXPECT_TRUE(QFile::exists(journal)) << "the failed commit's journal stays until the rollback";
            T::GlobalRollbackChanges();
        }
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_FALSE(QFile::exists(FClient + "/commit-new.~jnl"));
        EXPECT_EQ(d.Read("client/Core.bpl"), fail ? "old core" : "new core");
    }
    {
        const testkit::TScopedUpdaterTransaction plain;
        Write("Plain.bpl.~new", "plain");
        T::GlobalBeginStaging();
        T::GlobalAddChange(Folder() + "Plain.bpl.~new", actCopy);
        T::GlobalCommitChanges();
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(d.Read("client/Plain.bpl"), "plain");
    }
}

// A leftover "X.~del" that the masks take is listed for deletion after X
// went aside: moved aside on top, it became "X.~del.~del" (the old X) while
// X's own moved-aside name is listed too. Recovery puts a name ending in a
// staging suffix back before its base name, in every state; a staging
// journal puts back only what it names, a .~del of an earlier run staying
// as it is.
TEST_F(CommitJournalTest, StagingNamesAreRecoveredBeforeTheirBaseNames)
{
    struct Case {
        const char* what;
        TJournalState state;
        std::vector<TJournalEntry> entries;
        QMap<QString, QByteArray> before;
        QMap<QString, QByteArray> after;
        const char* logLine;
    };
    const std::vector<TJournalEntry> commit{
        {"LIB\\X.bpl", true, true}, {"LIB\\X.bpl.~del", true, false}, {"LIB\\Y.bpl", true, true}};
    const Case cases[] = {
        {"killed in pass 1 after X",
         TJournalState::Commit,
         commit,
         {{"LIB/X.bpl", "new x"},
          {"LIB/X.bpl.~del.~del", "old x"},
          {"LIB/Y.bpl.~new", "new y"},
          {"LIB/Y.bpl.~del", "old y"}},
         {{"LIB/X.bpl", "old x"}, {"LIB/X.bpl.~new", "new x"}, {"LIB/Y.bpl", "old y"}, {"LIB/Y.bpl.~new", "new y"}},
         "Interrupted update undone: 3 files"},
        {"killed in pass 2",
         TJournalState::Done,
         commit,
         {{"LIB/X.bpl", "new x"}, {"LIB/X.bpl.~del.~del", "old x"}, {"LIB/Y.bpl", "new y"}},
         {{"LIB/X.bpl", "new x"}, {"LIB/Y.bpl", "new y"}},
         "Interrupted update finished: 3 files"},
        {"killed while staging",
         TJournalState::Staging,
         {{"LIB\\Y.bpl", true, false}, {"LIB\\X.bpl", true, false}, {"LIB\\X.bpl.~del", true, false}},
         {{"LIB/X.bpl.~del.~del", "old x"},
          {"LIB/X.bpl.~new", "new x"},
          {"LIB/Y.bpl.~del", "old y"},
          {"LIB/Z.bpl.~del", "left by an earlier run"}},
         {{"LIB/X.bpl", "old x"},
          {"LIB/X.bpl.~new", "new x"},
          {"LIB/Y.bpl", "old y"},
          {"LIB/Z.bpl.~del", "left by an earlier run"}},
         "Interrupted update undone: 3 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(FClient).removeRecursively();
        for (auto it = c.before.begin(); it != c.before.end(); ++it)
            Write(it.key(), it.value());
        WriteJournal(TCommitJournal{c.state, c.entries});
        const TRecoveryResult result = RecoverInterruptedCommit(Folder());
        EXPECT_EQ(Tree(FClient), c.after);
        EXPECT_EQ(RecoveryLogLines(result), QStringList{QString::fromUtf8(c.logLine)});
        EXPECT_EQ(RecoverInterruptedCommit(Folder()).Outcome, TRecoveryResult::recNone);
    }
}

// A recovery that cannot do all it should keeps the journal, and the next
// start tries again; a moved-aside copy goes only once its target is there.
// Here something else stands at X's name (a dangling link), so the staged X
// cannot take it.
// A link that leads nowhere makes the rename fail (POSIX links).
TEST_F(CommitJournalLinuxOnlyTest, RecoveryKeepsItsJournalWhileSomethingFailed)
{
    Write("X.bpl.~new", "new x");
    Write("X.bpl.~del", "old x");
    Write("Y.bpl.~new", "new y");
    Write("Y.bpl.~del", "old y");
    ASSERT_TRUE(QFile::link(d.File("nowhere"), FClient + "/X.bpl"));
    WriteJournal(TCommitJournal{TJournalState::Done, {{"X.bpl", true, true}, {"Y.bpl", true, true}}});

    const TRecoveryResult first = RecoverInterruptedCommit(Folder());
    EXPECT_EQ(first.Outcome, TRecoveryResult::recFinished);
    EXPECT_TRUE(first.Kept);
    EXPECT_TRUE(QFile::exists(FClient + "/commit.~jnl"));
    EXPECT_EQ(RecoveryLogLines(first).last(), "Commit journal kept: the next start tries again");
    EXPECT_EQ(d.Read("client/X.bpl.~del"), "old x") << "the old copy stays while its target is missing";
    EXPECT_EQ(d.Read("client/X.bpl.~new"), "new x");
    EXPECT_EQ(d.Read("client/Y.bpl"), "new y");
    EXPECT_FALSE(QFile::exists(FClient + "/Y.bpl.~del"));

    ASSERT_TRUE(QFile::remove(FClient + "/X.bpl"));
    const TRecoveryResult second = RecoverInterruptedCommit(Folder());
    EXPECT_EQ(RecoveryLogLines(second), QStringList{"Interrupted update finished: 2 files"});
    EXPECT_FALSE(second.Kept);
    EXPECT_EQ(Tree(FClient), (QMap<QString, QByteArray>{{"X.bpl", "new x"}, {"Y.bpl", "new y"}}));
}

// Once "done" is on disk the commit stands: a moved-aside file that pass 2
// cannot delete (here it vanished) is passed over, nothing is rolled back,
// not even by a rollback asked for afterwards, and the journal goes.
TEST_F(CommitJournalTest, ACommitWhoseDoneIsOnDiskFinishesForward)
{
    using T = TUpdaterTransaction;
    T::GlobalInitInstance(Folder());
    const struct TFree {
        ~TFree() { T::GlobalFreeInstance(); }
    } free;
    for (const char* name : {"A.bpl", "B.bpl"}) {
        Write(QString(name) + ".~del", QByteArray("old ") + name);
        T::GlobalAddChange(Folder() + name + ".~del", actDelete);
        Write(QString(name) + ".~new", QByteArray("new ") + name);
        T::GlobalAddChange(Folder() + name + ".~new", actCopy);
    }
    ASSERT_TRUE(QFile::remove(FClient + "/A.bpl.~del"));
    EXPECT_NO_THROW(T::GlobalCommitChanges());
    T::GlobalRollbackChanges();
    EXPECT_EQ(Tree(FClient), (QMap<QString, QByteArray>{{"A.bpl", "new A.bpl"}, {"B.bpl", "new B.bpl"}}));
}

// The staging journal names every file moved aside so far, each before it
// goes; another run's journal still in the folder is never written over.
TEST_F(CommitJournalTest, StagingJournalNamesWhatGoesAsideAndNeverReplacesAnother)
{
    using T = TUpdaterTransaction;
    T::GlobalInitInstance(Folder());
    const struct TFree {
        ~TFree() { T::GlobalFreeInstance(); }
    } free;
    Write("A.bpl", "a");
    T::GlobalBeginStaging(Folder() + "A.bpl.~del");
    T::GlobalBeginStaging(Folder() + "sub\\B.bpl.~del");
    T::GlobalBeginStaging(Folder() + "A.bpl.~del");
    const std::optional<TCommitJournal> staging = ParseJournal(d.Read("client/commit.~jnl"));
    ASSERT_TRUE(staging);
    EXPECT_EQ(staging->State, TJournalState::Staging);
    EXPECT_EQ(staging->Entries,
              (std::vector<TJournalEntry>{{"A.bpl", true, false}, {QStringLiteral("sub\\B.bpl"), true, false}}));
    T::GlobalRollbackChanges();
    EXPECT_FALSE(QFile::exists(FClient + "/commit.~jnl"));

    WriteJournal(TCommitJournal{TJournalState::Done, {{"C.bpl", true, true}}});
    const QByteArray other = d.Read("client/commit.~jnl");
    T::GlobalInitInstance(Folder());
    EXPECT_THROW(T::GlobalBeginStaging(Folder() + "A.bpl.~del"), errors::ENError);
    Write("D.bpl.~new", "d");
    T::GlobalAddChange(Folder() + "D.bpl.~new", actCopy);
    EXPECT_THROW(T::GlobalCommitChanges(), errors::ENError);
    EXPECT_EQ(d.Read("client/commit.~jnl"), other);
    EXPECT_FALSE(QFile::exists(FClient + "/D.bpl"));
}

// A set of files named at once is one journal write; naming known files
// again, or none, writes nothing; a set with a name outside the folder is
// refused whole. A run killed after the first of them went aside gets that
// one back and leaves the others - and an earlier run's leftover - alone.
TEST_F(CommitJournalTest, AStagingSetNamedAtOnceIsOneWriteAndUndoesOnlyWhatWentAside)
{
    using T = TUpdaterTransaction;
    for (const char* name : {"A.bpl", "B.bpl", "C.bpl"})
        Write(name, QByteArray("old ") + name);
    Write("C.bpl.~del", "an earlier run's leftover");
    T::GlobalInitInstance(Folder());
    const struct TFree {
        ~TFree() { T::GlobalFreeInstance(); }
    } free;
    const QString journal = JournalPath(Folder());
    auto entries = [&] {
        const std::optional<TCommitJournal> j = ParseJournal(d.Read("client/commit.~jnl"));
        EXPECT_TRUE(j && j->State == TJournalState::Staging);
        std::vector<QString> names;
        for (const TJournalEntry& e : j ? j->Entries : std::vector<TJournalEntry>{}) {
            EXPECT_TRUE(e.Aside && !e.Staged);
            names.push_back(e.Name);
        }
        return names;
    };

    T::GlobalBeginStaging(QStringList{Folder() + "A.bpl.~del", Folder() + "B.bpl.~del", Folder() + "C.bpl.~del"});
    const std::optional<platform::TFileIdentity> written = platform::FileIdentityOf(journal);
    ASSERT_TRUE(written);
    EXPECT_EQ(entries(), (std::vector<QString>{"A.bpl", "B.bpl", "C.bpl"}));
    T::GlobalBeginStaging(QStringList{Folder() + "b.BPL.~del"});
    T::GlobalBeginStaging(Folder() + "A.bpl.~del");
    T::GlobalBeginStaging(QStringList{});
    EXPECT_EQ(platform::FileIdentityOf(journal), written) << "written again";
    EXPECT_THROW(T::GlobalBeginStaging(QStringList{Folder() + "D.bpl.~del", d.File("elsewhere.bpl.~del")}),
                 errors::ENError);
    EXPECT_EQ(platform::FileIdentityOf(journal), written) << "written again";
    T::GlobalBeginStaging(QStringList{Folder() + "E.bpl.~del"});
    EXPECT_EQ(entries(), (std::vector<QString>{"A.bpl", "B.bpl", "C.bpl", "E.bpl"}));

    // The engine moves A aside, then the run is killed.
    ASSERT_TRUE(QFile::rename(FClient + "/A.bpl", FClient + "/A.bpl.~del"));
    const TRecoveryResult result = RecoverInterruptedCommit(Folder());
    EXPECT_EQ(result.Outcome, TRecoveryResult::recUndone);
    EXPECT_EQ(result.Count, 1);
    EXPECT_EQ(Tree(FClient), (QMap<QString, QByteArray>{{"A.bpl", "old A.bpl"},
                                                        {"B.bpl", "old B.bpl"},
                                                        {"C.bpl", "old C.bpl"},
                                                        {"C.bpl.~del", "an earlier run's leftover"}}));
}
