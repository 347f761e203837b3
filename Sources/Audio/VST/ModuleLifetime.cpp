// The module's lifetime (ModuleLifetime.h). Nothing here runs at load: the only static
// object is constant-initialised and does work only at unload, when a host left the
// framework started.

#include "Audio/VST/ModuleLifetime.h"

#include "Audio/CAudioStaticInit.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

#include <atomic>

namespace zek::module {

namespace {

constinit std::atomic<int> gEntries{0}; // read by the last instance's release, on any thread
constinit bool gStarted = false;
// An exit asked to release the framework while instances lived.
constinit std::atomic<bool> gStopPending{false};
// The module's end ran: nothing is released any more.
constinit std::atomic<bool> gUnloaded{false};

void stop();

// The last instance went: an exit that waited for it releases the framework now.
void lastInstanceGone()
{
    if (gStopPending.load() && gEntries == 0)
        stop();
}

void start()
{
    if (gStarted) {
        gStopPending = false; // entered again before the last instance went
        return;
    }
    // A further library adds its installer next to these.
    CGraphicsStaticInit::install();
    CUIStaticInit::install();
    CAudioStaticInit::install();
    staticInitialise();
    Steinberg::Vst::CAudioWrapperVST3::setLastInstanceGoneHandler(&lastInstanceGone);
    gStarted = true;
}

void stop()
{
    if (!gStarted || gUnloaded.load())
        return;
    if (Steinberg::Vst::CAudioWrapperVST3::liveInstanceCount() > 0) {
        gStopPending = true;
        return;
    }
    gStopPending = false;
    gStarted = false;
    staticFinalise();
}

// Releases at dlclose (or at process exit) what a host left started (it never called
// ModuleExit) unless instances still live: those keep all they use, and the process's
// end takes it back.
struct CUnloadGuard
{
    constexpr CUnloadGuard() = default;
    ~CUnloadGuard()
    {
        stop();
        gUnloaded = true;
    }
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
