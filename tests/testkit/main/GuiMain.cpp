// Entry of the test executables of the layers that show windows (ui and
// above): a headless QApplication (offscreen platform) around the GoogleTest
// run, so tests of windows, event loops and queued hand-overs have the
// application object they expect.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
