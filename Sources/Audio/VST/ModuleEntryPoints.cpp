// The functions through which a host enters the module: the plug-in factory and the
// entry and exit pairs of the bundle and of Linux modules. ModuleEntry starts the
// framework and ModuleExit releases it (ModuleLifetime.h); a host that asks for the
// factory without ModuleEntry has it started then. The bundle pair has nothing to do.
// All answer true (false, or no factory, when an exception stopped them). Nothing else
// is exported.

#include "Audio/VST/CAudioWrapperVST3Factory.h"
#include "Audio/VST/ModuleLifetime.h"
#include "SDK/HostCallGuard.h"
#include "SDK/ModuleEntry.h"

ZEK_VST3_EXPORT bool bundleEntry(void* bundle);
ZEK_VST3_EXPORT bool bundleExit();

bool bundleEntry(void*)
{
    return true;
}

bool bundleExit()
{
    return true;
}

bool ModuleEntry(void*)
try {
    zek::module::enter();
    return true;
}
ZEK_HOST_CALL_CATCH(false)

bool ModuleExit()
try {
    zek::module::exit();
    return true;
}
ZEK_HOST_CALL_CATCH(false)

Steinberg::IPluginFactory* GetPluginFactory()
try {
    zek::module::ensureStarted();
    return Steinberg::Vst::CAudioWrapperVST3Factory::module().getFactory();
}
ZEK_HOST_CALL_CATCH(nullptr)
