// The user-interface tests build the framework's process-wide objects as the plug-in
// module does for the audio, graphics and user-interface libraries: their installers fill
// their start-up slots (the audio library's process mutex, export slots and shared empty
// parameter store; the resampling record list; the focus holder, window registry,
// value-list texts and file-dialog state) before the initialiser runs. The application is
// not started.

#include "Audio/CAudioStaticInit.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::CAudioStaticInit::install();
    zek::CGraphicsStaticInit::install();
    zek::CUIStaticInit::install();
    zek::staticInitialiseWithoutApplication();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
