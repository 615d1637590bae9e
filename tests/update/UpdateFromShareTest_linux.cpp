// The table of hostile names (testkit/HostileNames.h), as files of a share.
// Linux only: a share's files are written here by the raw bytes of their
// names, and most rows name no file a Windows share could hold (the server
// engine runs the whole table on both systems).
#include "update/UpdateFromShare.h"
#include "update/UpdaterTransaction.h"

#include "testkit/HostileNames.h"
#include "testkit/ScopedProcessSettings.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace update;


namespace {

void SetTimeOf(const QByteArray& path, const QByteArray& like)
{
    struct stat st {};
    ASSERT_EQ(::stat(like.constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

// Writes one file of the share (native path, '/' between folders), making
// room for it: a file where one of its folders goes, or a folder where it
// goes, is removed first.
void PutInShare(const QString& share, const QByteArray& relative, const QByteArray& content, const QByteArray& timeOf)
{
    const QList<QByteArray> parts = relative.split('/');
    QByteArray path = QFile::encodeName(share);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += '/' + parts[i];
        const bool last = i + 1 == parts.size();
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            if (last && S_ISDIR(st.st_mode))
                QDir(QFile::decodeName(path)).removeRecursively();
            else if (!last && !S_ISDIR(st.st_mode))
                ::unlink(path.constData());
        }
        if (!last)
            ::mkdir(path.constData(), 0755);
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << relative.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    SetTimeOf(path, timeOf);
}

} // namespace

TEST(HostileShareUpdateLinuxOnlyTest, EveryHostileNameOfTheTable)
{
    const testkit::TScopedProcessSettings settings;
    testkit::THostileTally tally;
    for (const testkit::THostileName& row : testkit::HostileNames()) {
        SCOPED_TRACE(row.What);
        if (row.ShareWhy) {
            ++tally.Skipped;
            continue;
        }
        testkit::THostileFolders folders;
        const std::vector<QByteArray>& rowFiles = row.ShareFiles.empty() ? row.Names : row.ShareFiles;
        QStringList messages;
        QSet<QString> rowKeys;
        std::vector<QByteArray> files;
        for (const QByteArray& f : rowFiles) {
            files.push_back(testkit::ExpandHostileName(f, folders));
            QString listed = QFile::decodeName(files.back());
            listed.replace(u'/', u'\\');
            messages << QStringLiteral("Недопустимое имя файла: ") + listed;
            rowKeys.insert(listed.toCaseFolded());
        }
        // The share holds what the client holds, at the same times, but for
        // the row's files; these carry the outside victim's time (a staged
        // name that leads there must not pass for a copy already made).
        const QByteArray victim = QFile::encodeName(folders.Outside() + "/victim.dll");
        for (const auto& [name, content] : testkit::THostileFolders::ClientFiles()) {
            QString key = QString::fromUtf8(name);
            key.replace(u'/', u'\\');
            if (!rowKeys.contains(key.toCaseFolded()))
                PutInShare(folders.Share(), name, content, QFile::encodeName(folders.Client()) + '/' + name);
        }
        for (const QByteArray& f : files)
            PutInShare(folders.Share(), f, testkit::kHostileContent, victim);
        TUpdateFromShare engine(folders.Share(), false, testkit::HostileResourceDescription(), folders.Client());
        testkit::CheckHostileRun(
            row, folders, messages, [&] { engine.UpdateFiles({"CLIENT"}); }, tally);
        EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);
    }
    std::cout << tally.Summary("share engine") << std::endl;
    RecordProperty("share_engine", tally.Summary("share engine"));
    EXPECT_EQ(tally.Runs, int(testkit::HostileNames().size()) - tally.Skipped);
    EXPECT_EQ(tally.Refused + tally.Taken, tally.Runs);
    EXPECT_EQ(tally.WritesOutside, 0);
    EXPECT_EQ(tally.Crashes, 0);
}
