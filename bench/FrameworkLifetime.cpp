// The framework's process-wide objects (the pool's classes, the FFT set-up cache, the
// resampling list, ...) exist from before the first benchmark until after the last, as
// in the plug-in, whose graphics library fills its start-up slot first.
#include "Core/CStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

namespace {

struct CFrameworkLifetime
{
    CFrameworkLifetime()
    {
        zek::CGraphicsStaticInit::install();
        zek::staticInitialise();
    }
    ~CFrameworkLifetime() { zek::staticFinalise(); }
} gFrameworkLifetime;

} // namespace
