// The VST3 binding's tests and the host wrapper's run with the framework started as the
// module starts it: the graphics, user-interface and audio libraries' installers, then
// staticInitialise, which starts
// the application with the product's shared document (embedded for these tests). Tests
// that need other markup load their own shared tree for a while
// (support/AudioWrapperRig.h); the tests through the real bundle load the module.

#include "Audio/CAudioStaticInit.h"
#include "Core/CApplication.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "support/AudioWrapperRig.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::CGraphicsStaticInit::install();
    zek::CUIStaticInit::install();
    zek::CAudioStaticInit::install();
    zek::CApplication::addClassTable(zek::test::wrapperRigClassTable);
    zek::staticInitialise();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
