#pragma once
// CPluginControl ("ui:plugin-control"): the invisible object at the root of the editor
// that carries the commands about the default preset and the A/B comparison to the
// plug-in's parameter registry. The A/B button finds it as "ui.plugin-control".
//
// Events (no arguments; each returns success and sends nothing while not listening):
//   "on-ab"                  "exchange-shadow-preset": swap the settings with the other side
//   "on-copy"                "update-shadow-preset": copy the settings to the other side
//   "on-reset"               "activate-default-preset"
//   "default-preset-update"  reloads the user's default preset (the local app-data item
//                            "default-preset", type "aprs"), then sends it with
//                            "set-default-preset" when one was ever loaded
// The default preset is also sent right after the registry was listened to, so a stored
// one reaches the registry during init. A stored item that cannot be read is ignored:
// the default preset loaded before stays in force.
//
// Markup: "interface-client" (required) and "param-registry" (empty: listens to none).
//
// Threads: the UI thread; the app-data listener runs on the writing thread and only
// posts "default-preset-update".

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Presets/CPostingAppDataListener.h"
#include "UI/Presets/CRegistryKey.h"

#include <cstdint>

namespace zek {

class CAudioPreset;
class CClassInfo;
class CPluginControl;

// Posts "default-preset-update" to its owner.
class CPluginControlDefPresetListener : public CPostingAppDataListener<CPluginControl>
{
public:
    explicit CPluginControlDefPresetListener(CPluginControl* owner) noexcept;
};

class CPluginControl : public CObject, public CParamInterfaceRegistryListener
{
public:
    static constexpr const char* kDefaultPresetItem = "default-preset";
    static constexpr const char* kDefaultPresetUpdate = "default-preset-update";

    CPluginControl() noexcept;
    // Destroys the default preset, detaches the listener, releases the reference.
    ~CPluginControl() override;

    static CObject* create();
    // "release-child-bridged", "on-ab", "on-copy", "on-reset", "default-preset-update".
    static void registerClass(CClassInfo* classInfo);

    // Binds "interface-client", loads the default preset and listens to "param-registry".
    [[nodiscard]] CErrorList* init() override;
    // Attaches the listener of "default-preset" in the local store.
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches the listener and sends "unlisten-registry".
    void uninit() override;

    // Sends the default preset.
    void onListenRegistry() override;

    [[nodiscard]] virtual CErrorList* onAB();
    [[nodiscard]] virtual CErrorList* onCopy();
    [[nodiscard]] virtual CErrorList* onReset();
    [[nodiscard]] virtual CErrorList* onDefaultPresetUpdate();

    // The listener key, -1 while not listening.
    int32_t registryKey() const { return mRegistryKey.value(); }
    const CAudioPreset& defaultPreset() const { return *mDefaultPreset; }
    bool hasDefaultPreset() const { return mHasDefaultPreset; }

private:
    CAudioInterfaceClient* client();
    // The client while listening, else null.
    CAudioInterfaceClient* listeningClient();
    void loadDefaultPreset();
    void sendDefaultPreset();

    CRegistryKey mRegistryKey;
    CTarget<CAudioInterfaceClient*> mClient;
    CPluginControlDefPresetListener mListener;
    CAudioPreset* mDefaultPreset;
    bool mHasDefaultPreset = false;
    // The item's name; the listener is filed under its address.
    CString mDefaultPresetName;
};

} // namespace zek
