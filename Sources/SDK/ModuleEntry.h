#pragma once
// The functions a Linux VST3 module exports, declared once so every module defines them
// with the signatures hosts look up (C names, default visibility even when the module
// hides everything else). A host calls ModuleEntry with the module's dlopen handle right
// after loading, GetPluginFactory as often as it likes, and ModuleExit before unloading;
// all on its main thread.

#include "SDK/FUnknown.h"

#define ZEK_VST3_EXPORT extern "C" __attribute__((visibility("default")))

ZEK_VST3_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
ZEK_VST3_EXPORT bool ModuleExit();
// The module's factory with one reference for the caller, or null.
ZEK_VST3_EXPORT Steinberg::IPluginFactory* GetPluginFactory();
