// The functions through which a host enters the module: the plug-in factory and the
// entry and exit pairs of the bundle and of Linux modules, which have nothing to do
// (the module's lifetime object sets the framework up at load and releases it at
// unload) and answer true. Nothing else is exported.

#include "Audio/VST/CAudioWrapperVST3Factory.h"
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
{
    return true;
}

bool ModuleExit()
{
    return true;
}

Steinberg::IPluginFactory* GetPluginFactory()
{
    return Steinberg::Vst::CAudioWrapperVST3Factory::module().getFactory();
}
