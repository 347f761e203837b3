// The user-interface tests build the framework's process-wide objects as the plug-in
// module does for the graphics and user-interface libraries: their installers fill their
// start-up slots (the resampling record list; the focus holder, window registry,
// value-list texts and file-dialog state) before the initialiser runs. The application is
// not started.

#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::CGraphicsStaticInit::install();
    zek::CUIStaticInit::install();
    zek::staticInitialiseWithoutApplication();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
