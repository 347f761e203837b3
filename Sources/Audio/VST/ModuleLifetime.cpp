// Ties the framework's process-wide objects to the life of this module: they are
// constructed when the host loads the bundle and released when it unloads it.
//
// The libraries above the core join the start-up here, before the initialiser runs;
// a further library adds its installer next to these.

#include "Audio/CAudioStaticInit.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

namespace {

struct CModuleLifetime
{
    CModuleLifetime()
    {
        zek::CGraphicsStaticInit::install();
        zek::CUIStaticInit::install();
        zek::CAudioStaticInit::install();
        zek::staticInitialise();
    }
    ~CModuleLifetime() { zek::staticFinalise(); }
};

// Destroyed at dlclose of this module, not at the end of the host process.
CModuleLifetime gModuleLifetime;

} // namespace
