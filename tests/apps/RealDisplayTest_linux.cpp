// The windows on a real X server (Xvfb, no window manager), as a person's
// screen shows them: the window tests pass there, and every window the
// review renders (scripts/screenshots.sh --x11) is painted on the screen,
// its grabbed pixels not all of one colour. Each test starts its own X
// server on a free display and stops it at its end; where no Xvfb can run
// the tests are skipped. The suite carries the label "xvfb" (and
// "linux-only": under wine there is no X server of ours to start).
#include "testkit/ScopedXvfb.h"
#include "testkit/TempDir.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct TRun {
    int ExitCode = -1;
    QString Output;
};

// Runs a program with the X server as its display; waits for its end.
TRun RunOnDisplay(const testkit::ScopedXvfb& x, const QString& program, const QStringList& arguments)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.Display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    EXPECT_TRUE(child.waitForStarted(-1)) << program.toStdString();
    child.waitForFinished(-1);
    TRun run;
    run.ExitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.Output = QString::fromLocal8Bit(child.readAll());
    return run;
}

} // namespace

TEST(RealDisplayXvfbTest, WindowTestsPassOnAnXServer)
{
    const testkit::ScopedXvfb x;
    if (!x.Started())
        GTEST_SKIP() << x.Failure().toStdString();
    const TRun run = RunOnDisplay(x, QStringLiteral(UPDATER_TEST_UI_PATH), {});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
}

TEST(RealDisplayXvfbTest, EveryWindowIsPaintedOnTheScreen)
{
    const testkit::ScopedXvfb x;
    if (!x.Started())
        GTEST_SKIP() << x.Failure().toStdString();
    const testkit::TempDir out;
    const TRun run = RunOnDisplay(x, QStringLiteral("bash"),
                                  {QStringLiteral(UPDATER_SOURCE_DIR "/scripts/screenshots.sh"), QStringLiteral("--x11"),
                                   QStringLiteral(UPDATER_BUILD_DIR), out.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("Blank window"))) << run.Output.toStdString();
    int written = 0;
    for (const QString& line : run.Output.split(u'\n')) {
        if (!line.endsWith(QStringLiteral(".png")))
            continue;
        ++written;
        EXPECT_GT(QFileInfo(line).size(), 0) << line.toStdString();
    }
    EXPECT_GE(written, 20) << run.Output.toStdString();
}
