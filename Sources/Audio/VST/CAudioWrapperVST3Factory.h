#pragma once
// CAudioWrapperVST3Factory: makes and hands out the module's plug-in factory (the SDK's
// CPluginFactory, kept in gPluginFactory), whose one class is CAudioWrapperVST3. Every
// identity value comes from the shared object "project":
//
//   factory  vendor "app-vendor", URL "app-vendor-url", e-mail "app-vendor-email",
//            flags 16 (Unicode)
//   class    id: the 16 bytes of "plugin-uuid" (36 characters 8-4-4-4-12, each pair of
//            hexadecimal digits one byte, in text order); cardinality 0x7FFFFFFF;
//            category "Audio Module Class"; name "app-name"; class flags 0;
//            sub-categories "plugin-category-vst3"; vendor empty; version "app-version";
//            SDK version "VST 3.6.5"
//
// Each text is cut to its field minus one (characters above 255 become '?') and the
// field zero-filled. The two records are built once per provider, from the "project" of
// the first call that finds a valid "plugin-uuid"; later factories (after the host
// released the last one) reuse them.
//
// Threads: getFactory may be called from several threads at once: a mutex makes the
// first calls agree on one factory. The host releases the factory on any thread but not
// while it asks for it again.

#include "SDK/PluginFactory.h"

#include <mutex>

namespace Steinberg::Vst {

class CAudioWrapperVST3Factory
{
public:
    CAudioWrapperVST3Factory() = default;
    CAudioWrapperVST3Factory(const CAudioWrapperVST3Factory&) = delete;
    CAudioWrapperVST3Factory& operator=(const CAudioWrapperVST3Factory&) = delete;

    // The factory with one reference for the caller: the existing one with one more
    // reference (nothing read), else a new one registered with the class. Null, nothing
    // made, when there is no shared tree, no "project" below its root, or no valid
    // "plugin-uuid"; a later call tries again.
    IPluginFactory* getFactory();

    // The module's own provider, behind GetPluginFactory.
    static CAudioWrapperVST3Factory& module();

    const PFactoryInfo& factoryInfo() const noexcept { return mFactoryInfo; }
    const PClassInfo2& classInfo() const noexcept { return mClassInfo; }

private:
    std::mutex mMutex;
    std::once_flag mFactoryInfoOnce;
    std::once_flag mClassInfoOnce;
    PFactoryInfo mFactoryInfo{};
    PClassInfo2 mClassInfo{};
};

} // namespace Steinberg::Vst
