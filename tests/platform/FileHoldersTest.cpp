// The programs holding a file: a child process of this test program holds
// one open; the system names it by its program file and process id. Wine's
// Restart Manager names nobody: there the answer must be empty, never
// wrong.
#include "platform/FileHolders.h"

#include "testkit/FileHold.h"
#include "testkit/LivingChild.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(FileHolders, AChildHoldingTheFileIsNamedAndNobodyElse)
{
    testkit::TempDir d;
    const QString held = d.Write("held.bpl", "x");
    const QString free = d.Write("free.bpl", "y");
    EXPECT_TRUE(platform::ProgramsHoldingFile(held).isEmpty());
    EXPECT_TRUE(platform::ProgramsHoldingFile(d.File("missing.bpl")).isEmpty());

    QProcess child;
    testkit::StartLivingChild(child, 60000, held);
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(testkit::WaitForHold(child)) << child.readAllStandardError().toStdString();
    const QStringList holders = platform::ProgramsHoldingFile(held);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (testkit::RunsUnderWine()) {
        EXPECT_TRUE(holders.isEmpty()) << holders.join(", ").toStdString();
    } else {
        EXPECT_EQ(holders, QStringList{QStringLiteral("%1 (%2)").arg(program).arg(child.processId())});
    }
    EXPECT_TRUE(platform::ProgramsHoldingFile(free).isEmpty());
    child.kill();
    child.waitForFinished(30000);
}

// A program's own file and its libraries are mapped, not open: a child that
// mapped the file and closed it still holds it, and is named. (Windows names
// the holders of mapped files only for running programs and their libraries,
// through the Restart Manager, which wine does not implement.)
TEST(FileHoldersLinuxOnlyTest, AChildThatMappedTheFileAndClosedItIsNamed)
{
    testkit::TempDir d;
    const QString mapped = d.Write("Core.bpl", QByteArray(8192, 'm'));
    QProcess child;
    testkit::StartLivingChild(child, 60000, mapped, testkit::THoldKind::Mapped);
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(testkit::WaitForHold(child)) << child.readAllStandardError().toStdString();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(platform::ProgramsHoldingFile(mapped),
              QStringList{QStringLiteral("%1 (%2)").arg(program).arg(child.processId())});
    child.kill();
    child.waitForFinished(30000);
}
