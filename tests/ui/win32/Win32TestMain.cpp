// The window tests run the real application object (theApp, with its link) on the system's
// own windows.
#include "tests/ui/DialogHarness.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_test::Application app(argv[0]);
    return RUN_ALL_TESTS();
}
