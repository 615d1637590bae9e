// Entry of the test executables of the headless layers: a QCoreApplication
// around the GoogleTest run, so tests of event loops, timers and queued
// hand-overs have the application object they expect. Links no widgets.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
