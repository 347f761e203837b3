#include "UI/Presets/CPluginControl.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

constexpr char kPluginControlSource[] = "UI/CPluginControl";

} // namespace

// ---- CPluginControlDefPresetListener ----------------------------------------------------------

CPluginControlDefPresetListener::~CPluginControlDefPresetListener()
{
    setNotifier(nullptr);
}

void CPluginControlDefPresetListener::update(const CUpdateRecord*)
{
    CPluginControl* control = owner();
    CVariantMap arguments;
    control->postBridgedEvent(control->getFullName(), CPluginControl::kDefaultPresetUpdate, arguments);
}

// ---- CPluginControl ---------------------------------------------------------------------------

CPluginControl::CPluginControl() noexcept : mListener(this), mDefaultPreset(new CAudioPreset()), mDefaultPresetName(kDefaultPresetItem)
{
}

CPluginControl::~CPluginControl()
{
    delete mDefaultPreset;
    mListener.setNotifier(nullptr);
    mClient.release();
}

CObject* CPluginControl::create()
{
    return new CPluginControl();
}

void CPluginControl::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandler("on-ab", &framedPlainEventHandler<CPluginControl, kPluginControlSource, &CPluginControl::onAB>);
    classInfo->setEventHandler("on-copy",
                               &framedPlainEventHandler<CPluginControl, kPluginControlSource, &CPluginControl::onCopy>);
    classInfo->setEventHandler("on-reset",
                               &framedPlainEventHandler<CPluginControl, kPluginControlSource, &CPluginControl::onReset>);
    classInfo->setEventHandler(
        kDefaultPresetUpdate,
        &framedPlainEventHandler<CPluginControl, kPluginControlSource, &CPluginControl::onDefaultPresetUpdate>);
}

CErrorList* CPluginControl::init()
{
    if (CErrorList* error = CObject::init())
        return framedBy<kPluginControlSource>(error, this, __LINE__);
    mClient.init(this, CString(), CString(), this, CString("interface-client"));
    mClient.setRequired(true);
    delete mDefaultPreset;
    mDefaultPreset = new CAudioPreset();
    mHasDefaultPreset = false;
    loadDefaultPreset();
    const CString registry = getAttrString("param-registry");
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* interfaceClient = client()) {
            interfaceClient->listenRegistry(registry, this, mRegistryKey);
            if (mRegistryKey == 0)
                mRegistryKey = -1;
        }
    }
    return nullptr;
}

CErrorList* CPluginControl::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return framedBy<kPluginControlSource>(error, this, __LINE__);
    mListener.setNotifier(&CAppDataLocal::global(), CAppData::nameKey(&mDefaultPresetName));
    return nullptr;
}

void CPluginControl::uninit()
{
    mListener.setNotifier(nullptr);
    if (mRegistryKey != -1) {
        if (CAudioInterfaceClient* interfaceClient = client())
            interfaceClient->unlistenRegistry(mRegistryKey);
        mRegistryKey = -1;
    }
    CObject::uninit();
}

CAudioInterfaceClient* CPluginControl::client()
{
    return mClient.resolve();
}

void CPluginControl::loadDefaultPreset()
{
    CDataBuffer item;
    CAppDataLocal::global().readData(mDefaultPresetName, item, CAudioPreset::kBlockId, false);
    if (item.size() == 0)
        return;
    auto* preset = new CAudioPreset();
    CMemoryReader reader(item.data(), int32_t(item.size()));
    if (CErrorList* error = preset->load(reader)) {
        // A damaged item: the default preset loaded before stays in force.
        CErrorList::release(error);
        delete preset;
        return;
    }
    delete mDefaultPreset;
    mDefaultPreset = preset;
    mHasDefaultPreset = true;
}

void CPluginControl::sendDefaultPreset()
{
    if (mRegistryKey == -1 || !mHasDefaultPreset)
        return;
    if (CAudioInterfaceClient* interfaceClient = client())
        interfaceClient->setDefaultPreset(mRegistryKey, *mDefaultPreset);
}

void CPluginControl::onListenRegistry()
{
    sendDefaultPreset();
}

CErrorList* CPluginControl::onAB()
{
    if (mRegistryKey != -1)
        if (CAudioInterfaceClient* interfaceClient = client())
            interfaceClient->exchangeShadowPreset(mRegistryKey);
    return nullptr;
}

CErrorList* CPluginControl::onCopy()
{
    if (mRegistryKey != -1)
        if (CAudioInterfaceClient* interfaceClient = client())
            interfaceClient->updateShadowPreset(mRegistryKey);
    return nullptr;
}

CErrorList* CPluginControl::onReset()
{
    if (mRegistryKey != -1)
        if (CAudioInterfaceClient* interfaceClient = client())
            interfaceClient->activateDefaultPreset(mRegistryKey);
    return nullptr;
}

CErrorList* CPluginControl::onDefaultPresetUpdate()
{
    loadDefaultPreset();
    sendDefaultPreset();
    return nullptr;
}

} // namespace zek
