// Entry of the test executables of the headless layers: a QCoreApplication
// around the GoogleTest run, so tests of event loops, timers and queued
// hand-overs have the application object they expect. Links no widgets.
#include <QCoreApplication>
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
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
