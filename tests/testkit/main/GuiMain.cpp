// Entry of the test executables of the layers that show windows (ui and
// above): a headless QApplication (offscreen platform) around the GoogleTest
// run, so tests of windows, event loops and queued hand-overs have the
// application object they expect.
#include <QApplication>
#include <gtest/gtest.h>

#include "testkit/DataHome.h"

#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The user's cache folder of this run (and of the programs it starts):
    // a temporary one, removed at the end.
    QTemporaryDir cacheHome;
    if (cacheHome.isValid())
        qputenv(testkit::kCacheHomeVariable, QDir::toNativeSeparators(cacheHome.path()).toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
