/*
 * Builds the plug-in factory on demand from the shared tree's "project" object and hands out the
 * same one while gPluginFactory still points to it. getFactory checks the project and its id
 * before allocating, fills the two member records under their once flags, then registers the class
 * so the host can create instances through CAudioWrapperVST3::createInstance. The mutex covers the
 * whole call, from the check of gPluginFactory to the registration.
 */
#include "Audio/VST/CAudioWrapperVST3Factory.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "SDK/TextFields.h"

#include <cstring>

namespace Steinberg::Vst {

namespace {

// The attribute's text as 8-bit characters, cut to the field and zero-filled.
template <size_t N>
void copyAttribute(char8 (&field)[N], zek::CObject* project, const char* name)
{
    const zek::CString& text = project->getAttrString(name);
    size_t i = 0;
    // The test i + 1 < N reserves the last byte: a 64-byte field takes at most 63 characters, and
    // the memset then always has at least one zero to write.
    for (; i + 1 < N && int32_t(i) < text.length(); ++i) {
        const int32_t c = text.charAt(int32_t(i));
        field[i] = char8(c >= 0 && c <= 0xFF ? c : '?');
    }
    std::memset(field + i, 0, N - i);
}

} // namespace

CAudioWrapperVST3Factory& CAudioWrapperVST3Factory::module()
{
    static CAudioWrapperVST3Factory provider;
    return provider;
}

IPluginFactory* CAudioWrapperVST3Factory::getFactory()
{
    std::lock_guard<std::mutex> guard(mMutex);
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    zek::CObject* shared = zek::CObject::sharedObject();
    zek::CObject* project = shared ? shared->findObject(zek::CString("project")) : nullptr;
    if (!project)
        return nullptr;
    // Parsed before anything is built, so a malformed id leaves both once flags unspent and the
    // records empty for a later call.
    uint8_t classId[zek::CSystem::kUuidSize];
    if (!zek::CSystem::parseUUID(project->getAttrString("plugin-uuid"), classId))
        return nullptr;

    std::call_once(mFactoryInfoOnce, [&] {
        copyAttribute(mFactoryInfo.vendor, project, "app-vendor");
        copyAttribute(mFactoryInfo.url, project, "app-vendor-url");
        copyAttribute(mFactoryInfo.email, project, "app-vendor-email");
        mFactoryInfo.flags = PFactoryInfo::kUnicode;
    });
    auto* factory = new CPluginFactory(mFactoryInfo);
    gPluginFactory = factory;
    std::call_once(mClassInfoOnce, [&] {
        std::memcpy(mClassInfo.cid, classId, sizeof mClassInfo.cid);
        mClassInfo.cardinality = PClassInfo::kManyInstances;
        copyText(mClassInfo.category, kVstAudioEffectClass);
        copyAttribute(mClassInfo.name, project, "app-name");
        mClassInfo.classFlags = 0;
        copyAttribute(mClassInfo.subCategories, project, "plugin-category-vst3");
        copyText(mClassInfo.vendor, "");
        copyAttribute(mClassInfo.version, project, "app-version");
        copyText(mClassInfo.sdkVersion, kVstVersionString);
    });
    // Outside the once block because each new factory needs its own registration, even when the
    // record is reused.
    factory->registerClass(&mClassInfo, CAudioWrapperVST3::createInstance, nullptr);
    return factory;
}

} // namespace Steinberg::Vst
