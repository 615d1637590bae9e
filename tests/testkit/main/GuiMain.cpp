// Entry of the test executables of the layers that show windows (ui and
// above): a headless QApplication (offscreen platform) around the GoogleTest
// run, so tests of windows, event loops and queued hand-overs have the
// application object they expect.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
