#pragma once
// CDynListPresets ("ui:dynlist-presets"): the dynamic list behind the quick preset
// popup: the session bank and the factory bank of one parameter registry, and the user
// banks kept in app data.
//
// Bank mode ("is-show-banks"), a tree of lists:
//   -1  the root request, which opens list 0
//    0  "Session Bank", "Factory ROM", then each stored bank's name; item i opens list i + 1
//    1  the session bank's titles (selected: the current program), empty while not listening
//    2  the factory bank's titles, empty while not listening
//  3+k  the presets of stored bank k; past the last bank the single unavailable item
//       "Invalid list identifier <id>"
// Flat mode: list 0 alone, the presets of the first stored bank and, when the second item
// ("store-name-user") holds a bank with presets, the separator and that bank's presets.
// A preset's title is its name after the first colon. With "is-check-routing-
// compatibility" a stored preset whose routing does not fit ("is-mid-side",
// "is-sidechain") is shown as "(n/a) <title>" and flagged unavailable.
//
// Event "activate-preset" ("list-id", "index"), from the popup: in bank mode list 1 sends
// "set-current-program", list 2 "activate-factory-preset", list 3 + k "activate-preset"
// with that preset of stored bank k; in flat mode the item's preset of the first bank
// or, after the separator, of the first user bank. Nothing while not listening.
// Event "shared-banks-update": both items are read again (errors printed); it is posted
// by the app-data listeners when a writer stored one of them.
//
// Markup: "interface-client" (required), "param-registry", "store-name",
// "store-name-user", "is-global-data" (global store, else local), "is-show-banks",
// "is-check-routing-compatibility", "is-mid-side", "is-sidechain".
//
// Threads: the UI thread; the listeners run on a writing thread and only post.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Presets/CDynList.h"
#include "UI/Presets/CPostingAppDataListener.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Presets/CRegistryKey.h"

#include <cstdint>

namespace zek {

class CAudioPresetBank;
class CClassInfo;
class CDynListPresets;

// Posts "shared-banks-update" to its owner.
class CDynListPresetsListListener : public CPostingAppDataListener<CDynListPresets>
{
public:
    explicit CDynListPresetsListListener(CDynListPresets* owner) noexcept;
};

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener
{
public:
    static constexpr const char* kSessionBankTitle = "Session Bank";
    static constexpr const char* kFactoryBankTitle = "Factory ROM";
    static constexpr const char* kInvalidListPrefix = "Invalid list identifier ";
    static constexpr const char* kUnavailablePrefix = "(n/a) ";
    static constexpr const char* kSharedBanksUpdate = "shared-banks-update";
    static constexpr const char* kActivatePreset = "activate-preset";

    CDynListPresets() noexcept;
    // Detaches the listeners, destroys the banks, releases the reference.
    ~CDynListPresets() override;

    static CObject* create();
    // "release-child-bridged", "activate-preset" and "shared-banks-update".
    static void registerClass(CClassInfo* classInfo);

    // Binds "interface-client" (required) and reads the switches.
    [[nodiscard]] CErrorList* init() override;
    // Listens to "param-registry", attaches the app-data listeners and reads the banks.
    [[nodiscard]] CErrorList* initChilds() override;
    // Detaches the listeners and sends "unlisten-registry".
    void uninit() override;

    // CParamInterfaceRegistryListener
    void onListenRegistry() override;
    void onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray& names,
                          int32_t currentIndex) override;

    // CDynList
    int32_t getSelectedIndex(int32_t listId) override;
    int32_t getSubListId(int32_t listId, int32_t index) override;
    void getListItems(int32_t listId, CStringArray& titles) override;

    [[nodiscard]] virtual CErrorList* onActivatePreset(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();

    // The listener key, -1 while not listening.
    int32_t registryKey() const { return mRegistryKey.value(); }
    const CPresetBankList& banks() const { return mBanks; }
    const CPresetBankList& userBanks() const { return mUserBanks; }

    // The title a list shows for a preset name: the part after its first colon, or the
    // whole name without a colon.
    static CString presetTitle(const CString& name);

private:
    CAppData& store() const;
    CAudioInterfaceClient* client();
    // Reads one item into banks and tells the views when it was there.
    [[nodiscard]] CErrorList* loadBanks(const CString& name, CPresetBankList& banks, bool reload);
    // Appends the titles of a bank's presets, flagging those whose routing does not fit;
    // the first title gets index firstIndex.
    void addPresetItems(int32_t listId, const CAudioPresetBank& bank, int32_t firstIndex, CStringArray& titles);
    void activate(const CAudioPresetBank* bank, int32_t index);

    CRegistryKey mRegistryKey;
    int32_t mCurrentIndex = -1;
    CStringArray mFactoryTitles;
    CTarget<CAudioInterfaceClient*> mClient;
    bool mCheckRouting = false;
    bool mGlobalData = false;
    bool mMidSide = false;
    bool mSidechain = false;
    bool mShowBanks = false;
    CStringArray mSessionTitles;
    CPresetBankList mBanks;
    CPresetBankList mUserBanks;
    CDynListPresetsListListener mBanksListener;
    CDynListPresetsListListener mUserBanksListener;
    CString mStoreName;
    CString mUserStoreName;
};

} // namespace zek
