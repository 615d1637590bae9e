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
