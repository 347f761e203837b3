// The graphics tests build the framework's process-wide objects as the plug-in module
// does for the graphics library: its installer fills its start-up slot (the resampling
// record list) before the initialiser runs. The application is not started.

#include "Core/CStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::CGraphicsStaticInit::install();
    zek::staticInitialiseWithoutApplication();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
