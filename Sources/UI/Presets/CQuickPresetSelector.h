#pragma once
// CQuickPresetSelector ("ui:quick-preset-selector"): a button that names the current
// preset of one parameter registry and changes it without the preset manager. Its popup
// reads the selector itself as a dynamic list (list 0): the presets of the first bank of
// the "store-name" item, then, when there are user presets, the separator and the
// presets of the first bank of "store-name-user" (items of type "alst", global or local
// store after "is-global-data"). The editor's colour-scheme selector is one.
//
// The title: the value text of the required UI parameter ".ui-param-title", replaced by
// "forced-title" when that is not empty and the text matches "forced-title-filter"
// ("*" and "?"); without the parameter, "forced-title". Written to the attribute "title".
// The list's item named as that text is written to "selected-item" (-1: none), which
// the popup list marks.
//
// Events: "popup-result" ("selected-list", "selected-index") activates that preset;
// stepping (the extra mouse buttons) goes through both lists, wrapping, and raises
// "popup-result"; "perform-load-preset" ("filename", "path") reads an "aprs" file and
// activates it, refusing a preset of another registry with a console line;
// "perform-save-preset" asks the audio side for the current preset under a new tag and
// writes the answer to that file as one compressed "aprs" block. The file is replaced
// through a new file renamed over it, so a failed save leaves the old file whole; the
// tag is dropped whether the write succeeds or not, and none is kept while the selector
// does not listen to its registry (no answer could come). "load-preset" and
// "save-preset" open the file dialogs (UI/Window/CFileDialog.h) for one type,
// "preset-file-ext" described by "preset-file-descr", remembering the folder under
// "preset-file-defpath"; save proposes the current name. Their answers come back as the
// selector's own "on-load-preset" / "on-save-preset", which run the perform handlers.
// "shared-banks-update" reloads both lists; the app-data listeners post it.
//
// Threads: the UI thread; the listeners run on a writing thread and only post.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Controls/CButton.h"
#include "UI/Presets/CDynList.h"
#include "UI/Presets/CPostingAppDataListener.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Presets/CRegistryKey.h"

#include <cstdint>

namespace zek {

class CAppData;
class CAudioPreset;
class CQuickPresetSelector;

// Posts "shared-banks-update" to its owner.
class CQuickPresetSelectorListListener : public CPostingAppDataListener<CQuickPresetSelector>
{
public:
    explicit CQuickPresetSelectorListListener(CQuickPresetSelector* owner) noexcept;
};

class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener
{
public:
    static constexpr const char* kPresetList = "preset-list";
    static constexpr const char* kUserPresetList = "preset-list-user";
    static constexpr const char* kSharedBanksUpdate = "shared-banks-update";
    static constexpr const char* kLoadErrorLine = "Error loading preset";
    static constexpr const char* kLoadResultEvent = "on-load-preset";
    static constexpr const char* kSaveResultEvent = "on-save-preset";

    CQuickPresetSelector();
    ~CQuickPresetSelector() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    void uninit() override;

    // CDynList: list 0 only.
    void getListItems(int32_t listId, CStringArray& titles) override;
    [[nodiscard]] CErrorList* getItemAttributes(int32_t listId, int32_t index,
                                                CMap<CString, CString>& attributes) override;

    // CParamInterfaceRegistryListener
    void onListenRegistry() override;
    void onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray& names,
                          int32_t currentIndex) override;
    [[nodiscard]] CErrorList* onPresetData(int32_t tag, const CAudioPreset& preset) override;

    [[nodiscard]] CErrorList* onPopupResult(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override;
    [[nodiscard]] CErrorList* stepSelectedItem(int32_t step, bool combine) override;

    [[nodiscard]] virtual CErrorList* onForcedTitle(CVariant& value);
    [[nodiscard]] virtual CErrorList* onForcedTitleFilter(CVariant& value);
    [[nodiscard]] virtual CErrorList* onLoadPreset();
    [[nodiscard]] virtual CErrorList* onSavePreset();
    [[nodiscard]] virtual CErrorList* onPerformLoadPreset(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPerformSavePreset(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();

    // Writes "title" from the title parameter and the forced title, then updateSelectedItem.
    [[nodiscard]] CErrorList* updateTitle();
    // Writes "selected-item": the first item of the popup list (list 0) named as the
    // preset in effect (the title parameter's text), -1 when none is; the popup list
    // opens with it marked, as a selector's list marks its value.
    [[nodiscard]] CErrorList* updateSelectedItem();

    int32_t registryKey() const { return mRegistryKey.value(); }
    int32_t pendingSaveCount() const { return mSaveRequests.count(); }

private:
    CAppData& store() const;
    CAudioInterfaceClient* client();
    // The title parameter while the handler is active, else null.
    CUIParam* titleParam();
    CString titleText(CUIParam* param);
    [[nodiscard]] CErrorList* loadBanks(const CString& name, CPresetBankList& banks, CStringArray& titles,
                                        bool reload);
    void printLoadError(const CString& reason);
    [[nodiscard]] CErrorList* runFileDialog(int32_t mode, const char* resultEvent);

    CMap<int32_t, CString> mSaveRequests;
    CRegistryKey mRegistryKey;
    CTarget<CAudioInterfaceClient*> mClient;
    bool mGlobalData = false;
    int32_t mNextTag = 1;
    CStringArray mPresetTitles;
    CStringArray mUserPresetTitles;
    CPresetBankList mBanks;
    CPresetBankList mUserBanks;
    CQuickPresetSelectorListListener mBanksListener;
    CQuickPresetSelectorListListener mUserBanksListener;
    int32_t mTitleParamId = -1;
    int32_t mLastStepIndex = -1;
    CString mRegistryId;
    CString mStoreName;
    CString mUserStoreName;
};

} // namespace zek
