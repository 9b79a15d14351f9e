// The window tests run the real application object (theApp, with its link) in a Qt
// application on the offscreen platform.
#include "tests/ui/qt/OffscreenApp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    OffscreenApp app(argv[0]);
    return RUN_ALL_TESTS();
}
