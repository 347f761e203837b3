// The module's start-up and unload around the tests (see AppTestSupport.h).

#include "AppTestSupport.h"

#include "Audio/CAudioStaticInit.h"
#include "Core/CApplication.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zek::CGraphicsStaticInit::install();
    zek::CUIStaticInit::install();
    zek::CAudioStaticInit::install();
    zek::CApplication::addClassTable(zek::test::appTestClassTable);
    zek::staticInitialise();
    int result = RUN_ALL_TESTS();
    zek::staticFinalise();
    return result;
}
