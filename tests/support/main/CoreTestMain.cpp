// Test executables of the framework run the same start-up and unload as the plug-in
// module: the process-wide objects exist while the tests run and are released after.

#include "Core/CStaticInit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::staticInitialise();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
