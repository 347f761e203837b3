// Test executables of the framework build and release the same process-wide objects as
// the plug-in module: they exist while the tests run and are released after. The
// application is not started: the tests register their own classes, fill the resource
// map and build their own shared trees (the application's own tests run it, tests/App).

#include "Core/CStaticInit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::staticInitialiseWithoutApplication();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
