// GoogleTest main for tests that need a Qt application (widgets, fonts, image plugins), on
// a 1920 x 1080 screen, where the window opens at its designed size.
#include <gtest/gtest.h>

#include <QApplication>

#include "offscreenscreen.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also outside CTest's environment (test discovery runs the executable).
    UseOffscreenScreen(1920, 1080);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
