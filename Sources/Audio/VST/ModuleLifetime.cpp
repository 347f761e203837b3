// The module's lifetime (ModuleLifetime.h). Nothing here runs at load: the only static
// object is constant-initialised and does work only at unload, when a host left the
// framework started.

#include "Audio/VST/ModuleLifetime.h"

#include "Audio/CAudioStaticInit.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

namespace zek::module {

namespace {

constinit int gEntries = 0;
constinit bool gStarted = false;

void start()
{
    if (gStarted)
        return;
    // A further library adds its installer next to these.
    CGraphicsStaticInit::install();
    CUIStaticInit::install();
    CAudioStaticInit::install();
    staticInitialise();
    gStarted = true;
}

void stop()
{
    if (!gStarted)
        return;
    gStarted = false;
    staticFinalise();
}

// Releases at dlclose what a host left started (it never called ModuleExit).
struct CUnloadGuard
{
    constexpr CUnloadGuard() = default;
    ~CUnloadGuard() { stop(); }
};
constinit CUnloadGuard gUnloadGuard;

} // namespace

void enter()
{
    if (gEntries++ == 0)
        start();
}

void exit()
{
    if (gEntries == 0)
        return;
    if (--gEntries == 0)
        stop();
}

void ensureStarted()
{
    start();
}

bool isStarted()
{
    return gStarted;
}

} // namespace zek::module
