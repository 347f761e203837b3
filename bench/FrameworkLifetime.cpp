// The framework's process-wide objects (the pool's classes, the FFT set-up cache, ...)
// exist from before the first benchmark until after the last, as in the plug-in.
#include "Core/CStaticInit.h"

namespace {

struct CFrameworkLifetime
{
    CFrameworkLifetime() { zek::staticInitialise(); }
    ~CFrameworkLifetime() { zek::staticFinalise(); }
} gFrameworkLifetime;

} // namespace
