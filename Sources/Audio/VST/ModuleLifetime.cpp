// Ties the framework's process-wide objects to the life of this module: they are
// constructed when the host loads the bundle and released when it unloads it.

#include "Core/CStaticInit.h"

namespace {

struct CModuleLifetime
{
    CModuleLifetime() { zek::staticInitialise(); }
    ~CModuleLifetime() { zek::staticFinalise(); }
};

// Destroyed at dlclose of this module, not at the end of the host process.
CModuleLifetime gModuleLifetime;

} // namespace
