/*
 * Passes the A/B, copy and reset commands to the audio interface and keeps the user's default
 * preset in step with app data. init loads the preset before it listens to the registry, since
 * onListenRegistry sends what is loaded by then. Later writes to the stored item come back as a
 * posted event, which reloads the preset and sends it again. The registry key gates the traffic:
 * without one, commands and preset are dropped silently, and uninit gives the key back.
 */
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

CPluginControlDefPresetListener::CPluginControlDefPresetListener(CPluginControl* owner) noexcept
    : CPostingAppDataListener<CPluginControl>(owner, CPluginControl::kDefaultPresetUpdate)
{
}

// ---- CPluginControl ---------------------------------------------------------------------------

CPluginControl::CPluginControl() noexcept
    : mListener(this), mDefaultPreset(new CAudioPreset()), mDefaultPresetName(kDefaultPresetItem)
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
    using Self = CPluginControl;
    classInfo->setEventHandler("on-ab", &framedPlainEventHandler<Self, kPluginControlSource, &Self::onAB>);
    classInfo->setEventHandler("on-copy", &framedPlainEventHandler<Self, kPluginControlSource, &Self::onCopy>);
    classInfo->setEventHandler("on-reset", &framedPlainEventHandler<Self, kPluginControlSource, &Self::onReset>);
    classInfo->setEventHandler(kDefaultPresetUpdate,
                               &framedPlainEventHandler<Self, kPluginControlSource, &Self::onDefaultPresetUpdate>);
}

CErrorList* CPluginControl::init()
{
    if (CErrorList* error = CObject::init())
        return framedBy<kPluginControlSource>(error, this, __LINE__);
    mClient.init(this, CString(), CString(), this, CString("interface-client"));
    mClient.setRequired(true);
    // A repeated init starts again from an empty preset, and the cleared flag keeps that empty
    // preset from being sent.
    delete mDefaultPreset;
    mDefaultPreset = new CAudioPreset();
    mHasDefaultPreset = false;
    loadDefaultPreset();
    mRegistryKey.listen(client(), getAttrString("param-registry"), this);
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
    // The listener is detached first, so that no further update is posted to an object being taken
    // down; the base uninit comes last.
    mListener.setNotifier(nullptr);
    mRegistryKey.unlisten(client());
    CObject::uninit();
}

CAudioInterfaceClient* CPluginControl::client()
{
    return mClient.resolve();
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    // One null check in the callers thus covers both cases, no registry key and no resolved
    // client.
    return mRegistryKey.isListening() ? client() : nullptr;
}

void CPluginControl::loadDefaultPreset()
{
    CDataBuffer item;
    CAppDataLocal::global().readData(mDefaultPresetName, item, CAudioPreset::kBlockId, false);
    // An empty read leaves the current preset and its flag as they were, so removing the stored
    // item does not withdraw a preset loaded earlier.
    if (item.size() == 0)
        return;
    // The item is parsed into a separate object and swapped in only on success, so a failed load
    // cannot leave mDefaultPreset half filled.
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
    // mDefaultPreset exists from the constructor on, so the flag, not the pointer, tells whether a
    // stored preset was read.
    if (!mRegistryKey.isListening() || !mHasDefaultPreset)
        return;
    if (CAudioInterfaceClient* interfaceClient = client())
        interfaceClient->setDefaultPreset(mRegistryKey.value(), *mDefaultPreset);
}

void CPluginControl::onListenRegistry()
{
    sendDefaultPreset();
}

CErrorList* CPluginControl::onAB()
{
    if (CAudioInterfaceClient* interfaceClient = listeningClient())
        interfaceClient->exchangeShadowPreset(mRegistryKey.value());
    return nullptr;
}

CErrorList* CPluginControl::onCopy()
{
    if (CAudioInterfaceClient* interfaceClient = listeningClient())
        interfaceClient->updateShadowPreset(mRegistryKey.value());
    return nullptr;
}

CErrorList* CPluginControl::onReset()
{
    if (CAudioInterfaceClient* interfaceClient = listeningClient())
        interfaceClient->activateDefaultPreset(mRegistryKey.value());
    return nullptr;
}

CErrorList* CPluginControl::onDefaultPresetUpdate()
{
    loadDefaultPreset();
    // This runs even when the reload kept the old preset, which is then sent once more.
    sendDefaultPreset();
    return nullptr;
}

} // namespace zek
