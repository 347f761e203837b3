#pragma once
// CPresetManager ("ui:preset-manager"): the root frame of the preset window. It shows a
// bank list, the presets of the selected bank and two rows of buttons, over three
// sources:
//   paragraph 0  "Session Bank"  the registry's programs (names from "update-registry")
//   paragraph 1  "Factory ROM"   the registry's factory bank
//   paragraph k  user bank k - 2 kept here and stored as one "alst" app-data item
//                                ("store-name": an int32 count, then the banks)
// The audio side owns the first two: they change only through interface commands. User
// banks are edited here, saved to the store, and every window on the item (this one
// included) rebuilds its lists when the store's notification posts "shared-banks-update".
// Without a bank list the manager works on user bank 0.
//
// Requests. Capturing the current sound (add, update) and reading a session or factory
// preset (set as default, files) ask the audio side with "request-preset" or
// "request-bank"; the request is filed under its id with what to do with the answer,
// including the bank and the preset an insert or an update aims at, taken when the
// request is sent (the selection may move, and another window may change the banks,
// before the answer arrives a tick later).
//
// Identity. Another window or instance may change the shared banks at any time, and
// names repeat, so a user bank or preset is known by its identity (CPresetIdentities),
// never by its row or its name alone: when the banks change under the lists, the
// selection follows the bank and preset it was on (nothing is selected when the preset
// is gone); a confirmation and a pending capture act on the bank or preset they were
// about, or on nothing. When what a confirmation asked about is gone or changed, nothing
// happens and "error-subject-changed" runs; so too when an update's answer finds the
// preset no longer as it was when the capture was asked for (renamed or updated
// meanwhile): the sound is written nowhere. A rename box renames the bank or preset it
// was opened on (taken when the box is asked for), wherever it stands when the name is
// committed, and nothing when it is gone.
//
// Damaged store. A "shared-banks" item that exists but does not load whole (a damaged
// block, or banks cut short) is never written over: the banks that did load are shown,
// and the next save first moves the user's item file aside ("<item>.damaged", then
// "<item>.damaged-2" ...) and only then writes the new item. When the file cannot be
// moved aside nothing is written; the edit stays in memory.
//
// Files (CPresetManagerFiles.cpp). The load and save buttons ("bank-load", "bank-save",
// "preset-load", "preset-save") open the file dialogs; their answers ("perform-*") and the
// writers of file requests are CPresetFiles' over the manager's CFileHost. A save proposes
// "filename-prefix" followed by the selected paragraph's text; "preset-id-compat" names a
// registry id accepted in loaded files.
//
// Markup: "interface-client" (required), "param-registry", "store-name",
// "is-global-data" (user banks and "default-preset" in the global store, else the local
// one), "group-selector", "is-check-routing-compatibility", "is-mid-side",
// "is-sidechain", "bank-list-path", "preset-list-path", "bank-buttons-path",
// "preset-buttons-path", "defbankname", "defpresetname". It writes
// "is-sort-button-hidden" (0 or 1). The selection is kept in the local store's
// "preset-manager-selection" ("<bank> <preset>", -1 for none).
//
// Errors: "@zekstr_CPresetManager_initChilds_NoPresetList No preset list view found.";
// handlers add a frame of "UI/CPresetManager". Store errors are printed, never shown.
//
// Threads: the UI thread; the store's listener runs on the writing thread and only posts.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CMap.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Presets/CPostingAppDataListener.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Presets/CPresetFiles.h"
#include "UI/Presets/CPresetIdentities.h"
#include "UI/Presets/CRegistryKey.h"
#include "UI/Window/CPendingEdit.h"

#include <cstdint>

namespace zek {

class CAppData;
class CAudioPreset;
class CAudioPresetBank;
class CDataBuffer;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CValueList;

// Posts "shared-banks-update" to its owner.
class CPresetManagerListListener : public CPostingAppDataListener<CPresetManager>
{
public:
    explicit CPresetManagerListListener(CPresetManager* owner) noexcept;
};

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener, public CPendingEditOwner
{
public:
    static constexpr const char* kSessionBankTitle = "Session Bank";
    static constexpr const char* kFactoryBankTitle = "Factory ROM";
    static constexpr const char* kSelectionItem = "preset-manager-selection";
    static constexpr const char* kDefaultPresetItem = "default-preset";
    static constexpr const char* kSharedBanksUpdate = "shared-banks-update";
    // Run when a confirmed event finds what it asked about gone or changed.
    static constexpr const char* kErrorSubjectChanged = "error-subject-changed";
    static constexpr const char* kSortButtonHidden = "is-sort-button-hidden";
    static constexpr const char* kUnavailablePrefix = "[N/A](n/a) ";
    // The first user bank's paragraph in the bank list.
    static constexpr int32_t kFirstUserBank = 2;

    // What to do with the answer to a request.
    struct CPendingRequest
    {
        bool isFile = false;            // written to the file at path
        bool isBank = false;            // a bank was requested
        bool isUserBankTarget = false;  // the preset goes into user bank bankIndex
        bool isInsert = false;          // ... inserted at presetIndex
        bool isReplace = false;         // ... over the preset at presetIndex
        bool isDefault = false;         // the preset becomes the default preset
        CString path;
        // The user bank and the preset list's selection in it when the request was sent
        // (their keys in CPresetIdentities; -1: none), and that preset's revision then.
        int32_t bankKey = -1;
        int32_t presetKey = -1;
        int32_t presetRevision = -1;
        // A new preset whose name was typed before its box opened, and a press came
        // first: these keys name it (none: its own name), and no box opens.
        bool isNamedWithoutBox = false;
        CPendingEdit::CKeys typedKeys;
    };
    using PendingRequestMap = CMap<int32_t, CPendingRequest>;

    CPresetManager();
    // Detaches the listener, destroys the user banks and the requests.
    ~CPresetManager() override;

    static CObject* create();
    // CFrame's names, then the 22 events of the table in CPresetManager.cpp.
    static void registerClass(CClassInfo* classInfo);

    // CWinDrag::init, the switches, the client reference, the group selector (an error
    // when "group-selector" names no selector), and the file dialogs' answers routed to
    // the "perform-*" events.
    [[nodiscard]] CErrorList* init() override;
    // Finds the lists and buttons, follows their events, listens to the registry and the
    // store, loads the user banks, refreshes and restores the remembered selection.
    [[nodiscard]] CErrorList* initChilds() override;
    // Takes the answers already there for the requests on their way (a new preset asked
    // for just before the window closed is still made), remembers the selection (both
    // lists present), detaches, unlistens.
    void uninit() override;

    // ---- the registry ---------------------------------------------------------------
    void onListenRegistry() override;
    void onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray& names,
                          int32_t currentIndex) override;
    [[nodiscard]] CErrorList* onPresetData(int32_t requestId, const CAudioPreset& preset) override;
    [[nodiscard]] CErrorList* onBankData(int32_t requestId, const CAudioPresetBank& bank) override;

    // ---- events ---------------------------------------------------------------------
    [[nodiscard]] virtual CErrorList* onBankAdd(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onBankCanRename();
    [[nodiscard]] virtual CErrorList* onBankDelete(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onBankLoad();
    // "paragraph-text-changed" of the bank list: the name typed into the row the box was
    // opened on goes to the bank it was opened on.
    [[nodiscard]] virtual CErrorList* onBankRename(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onBankSave();
    // Sorts the selected user bank's presets by name (letter case ignored, equal names
    // in their order); the preset list's selection stays on the preset it was on.
    [[nodiscard]] virtual CErrorList* onBankSort(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPerformBankLoad(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPerformBankSave(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPerformPresetLoad(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPerformPresetSave(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPresetActivate();
    [[nodiscard]] virtual CErrorList* onPresetAdd(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPresetCanRename();
    [[nodiscard]] virtual CErrorList* onPresetDelete(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPresetLoad();
    // "paragraph-text-changed" of the preset list: as onBankRename for a user preset; a
    // session preset is renamed by the audio side at that row.
    [[nodiscard]] virtual CErrorList* onPresetRename(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPresetReplace(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPresetSave();
    [[nodiscard]] virtual CErrorList* onPresetSetDefault(CVariantMap& arguments);
    // Confirmations ("ui:win-confirmation"). "confirm-subject" writes what the selection
    // is now ("subject-bank" and "subject-preset", rows or -1, with the texts the lists
    // show there, "subject-bank-title" and "subject-preset-title", and for a user bank the
    // identities "subject-bank-key", "subject-bank-revision", "subject-preset-key",
    // "subject-preset-revision"); the events that ask first (bank-delete, bank-sort,
    // preset-delete, preset-replace, preset-set-default) given such a subject act on that
    // bank and preset: the selection goes back to them. A user bank or preset is found by
    // its key and must be as it was (a bank asked about for itself unchanged, a preset
    // unchanged in the bank that holds it); the session's and the factory's rows must
    // still show the same text. When one is gone or changed nothing happens and
    // "error-subject-changed" runs. Without a subject they act on the selection.
    [[nodiscard]] virtual CErrorList* onConfirmSubject(CVariantMap& arguments);
    // Rebuilds both lists from the banks and names held, then the buttons; opens a
    // rename asked for by an add. Also run after every change that touches the lists.
    [[nodiscard]] virtual CErrorList* onPresetUpdate();
    [[nodiscard]] virtual CErrorList* onSharedBanksUpdate();
    // A press came before a new entry's name box opened, or its window closes, or the
    // editor goes (CPendingEditOwner; token kNewBankBox for the new bank's box, else the
    // capture request's id): with keys typed, the new bank's box opens now and takes them
    // (the press then ends it), and a new preset is named by them, when its sound arrives
    // or, when it came already and only its box was still due, at once; no box opens
    // later.
    [[nodiscard]] CErrorList* pendingEditPressed(int32_t token, const CPendingEdit::CKeys& keys) override;
    static constexpr int32_t kNewBankBox = -2;

    // ---- state, for the window's owner and for checks ----------------------------------
    int32_t registryKey() const { return mRegistryKey.value(); }
    bool isListening() const { return mRegistryKey.isListening(); }
    const CString& registryId() const { return mRegistryId; }
    const CPresetBankList& userBanks() const { return mUserBanks; }
    const PendingRequestMap& pendingRequests() const { return mPendingRequests; }
    CTextView* bankList() const { return mBankList; }
    CTextView* presetList() const { return mPresetList; }
    // A store item was found damaged and has not been moved aside yet.
    bool isStoreDamaged() const { return mStoreDamaged; }

protected:
    // Opens the list's in-place editor on its selected paragraph (the list's edit box,
    // made at its next area update).
    [[nodiscard]] virtual CErrorList* openRenameEditor(CTextView& list);
    // Keeps the list's selected paragraph in view for a second.
    virtual void scrollToSelection(CTextView& list);

    // File requests' answers (CPresetManagerFiles.cpp): write the stored bytes of a
    // preset or a bank to the file at path.
    [[nodiscard]] virtual CErrorList* writePresetFile(const CString& path, const CDataBuffer& bytes);
    [[nodiscard]] virtual CErrorList* writeBankFile(const CString& path, const CDataBuffer& bytes);

    // Removes the record of a request into request; false when there is none.
    bool takeRequest(int32_t requestId, CPendingRequest& request);
    // The next request id with a fresh record filed under it.
    int32_t addRequest(CPendingRequest*& record);

    // B: the bank list's selected paragraph (-1 none); kFirstUserBank without a bank list.
    int32_t selectedBankParagraph() const;
    // The preset list's selected paragraph, -1 for none.
    int32_t selectedPresetParagraph() const;
    // The selected user bank, or null (session, factory, nothing selected, past the end).
    CAudioPresetBank* selectedUserBank() const;
    // The group for activations and captures: the group selector's active group, else -1.
    int32_t activeGroup() const;
    CAudioInterfaceClient* client();
    CAppData& banksStore() const;

    [[nodiscard]] CErrorList* loadUserBanks(bool reload);
    void saveUserBanks();
    void storeDefaultPreset(const CDataBuffer& bytes);

private:
    // What the bank list shows: the session's and the factory's titles, then the user
    // banks' names.
    void bankTitles(CStringArray& titles) const;
    // The manager as the files see it (CPresetManagerFiles.cpp).
    class CFileHost final : public CPresetFileHost
    {
    public:
        explicit CFileHost(CPresetManager& owner) noexcept : mOwner(owner) {}
        CString registryId() override;
        CString presetIdCompat() override;
        bool selectedBankParagraph(int32_t& paragraph) override;
        int32_t selectedPresetParagraph() override;
        int32_t presetEntryCount() override;
        void shownBankNames(CStringArray& names, int32_t& maxLength) override;
        int32_t userBankCount() override;
        CAudioPresetBank* userBank(int32_t index) override;
        void insertUserBank(int32_t index, const CAudioPresetBank& source) override;
        [[nodiscard]] CErrorList* saveUserBanks() override;
        void selectBankParagraph(int32_t paragraph) override;
        void selectPresetParagraph(int32_t paragraph) override;
        bool isListening() override;
        void requestBankFile(bool factory, const CString& fullName) override;
        void requestPresetFile(bool factory, int32_t index, const CString& fullName) override;
        bool activatePreset(const CAudioPreset& preset) override;
        [[nodiscard]] CErrorList* runCommand(const CString& eventName) override;

    private:
        // Files a request to write the answer to the file; the client to send it with,
        // or null (nothing filed).
        CAudioInterfaceClient* addFileRequest(const CString& fullName, bool bank, int32_t& id);

        CPresetManager& mOwner;
    };

    // "filename-prefix" followed by the list's selected paragraph text.
    CString proposedFileName(CTextView* list);
    // The value list a list view shows ("text-source"), or null.
    static CValueList* listSource(CTextView& list);
    // The paragraph count after layout; 0 while the list shows its no-items title.
    static int32_t paragraphCount(CTextView& list);
    // A rename request on a list, as the text view's canRename: with ask, the list's
    // "editbox-can-rename-event" on its "editbox-can-rename-target" decides. The box opens
    // on the selection, whose bank and preset are taken as the rename's subject.
    [[nodiscard]] CErrorList* requestRename(CTextView& list, bool ask);
    CStringArray userBankPresetNames(int32_t bank) const;
    // Add (insert or append) and Update: asks for the current program's values, filed
    // for the selected user bank and preset.
    void requestCapture(bool insert, bool replace);
    [[nodiscard]] CErrorList* updateButtons();
    // What an event needs of its subject: the bank (found by its key), the bank as it was
    // asked about, or the preset as it was asked about (its bank found by its key).
    enum class Subject { bank, bankAsItWas, presetAsItWas };
    // Selects the subject a confirmation asked about (the preset too when it names one),
    // after reading the store again; true when there is none or it was found as it was;
    // false when it is gone or changed, after running "error-subject-changed".
    bool selectSubject(CVariantMap& arguments, Subject subject);
    // The bank and preset rows of the subject (bank and preset hold the selection's when
    // the subject leaves them open); false when it is gone or changed.
    bool findSubject(CVariantMap& arguments, Subject subject, int32_t& bank, int32_t& preset);
    // What the last rename box of a list was opened on: the user bank and preset by their
    // keys (-1: none, a session preset or no box).
    struct CRenameSubject
    {
        int32_t bankKey = -1;
        int32_t presetKey = -1;
    };
    // Reads the user banks again from the store (its cache), shows them afresh and keeps
    // the selection on the bank and preset it was on; nothing is selected when the preset
    // is gone.
    [[nodiscard]] CErrorList* followStore();
    // The identities of the selected user bank and preset (invalid for none).
    CPresetIdentities::Identity selectedBankIdentity() const;
    CPresetIdentities::Identity selectedPresetIdentity() const;
    void saveSelection();
    [[nodiscard]] CErrorList* restoreSelection();
    // A name box on its way for the list (CPendingEdit), asked for by the click handled
    // now; the one on its way for the list (and token) is dropped.
    void beginPendingEdit(CTextView& list, int32_t token);
    void dropPendingEdit(CTextView* list, int32_t token);
    // What the keys typed without a box make of a new entry's name, as the box would.
    static CString nameTypedWithoutBox(CTextView& list, const CString& name, const CPendingEdit::CKeys& keys);
    // The new preset made whose box was still due (mNewPresetBox) named by the keys
    // typed; none: its name stays. Either way no box opens for it.
    void nameNewPresetWithoutBox(const CPendingEdit::CKeys& keys);
    // Moves a damaged item file aside before it is replaced; false when that failed.
    bool keepDamagedItemAside();
    // The preset's stored form.
    static void savePreset(const CAudioPreset& preset, CDataBuffer& bytes);
    CView* findButton(const CString& path, const char* name);

    PendingRequestMap mPendingRequests;
    CTextView* mBankList = nullptr;
    CView* mBankAddButton = nullptr;
    CView* mBankDeleteButton = nullptr;
    CView* mBankLoadButton = nullptr;
    CView* mBankSaveButton = nullptr;
    CView* mPresetAddButton = nullptr;
    CView* mPresetDeleteButton = nullptr;
    CView* mPresetReplaceButton = nullptr;
    CView* mPresetLoadButton = nullptr;
    CView* mPresetSaveButton = nullptr;
    CView* mPresetActivateButton = nullptr;
    CView* mPresetSetDefaultButton = nullptr;
    CRegistryKey mRegistryKey;
    int32_t mSessionCurrentIndex = -1;
    CStringArray mFactoryPresetNames;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
    bool mCheckRoutingCompatibility = false;
    bool mGlobalData = false;
    bool mMidSide = false;
    bool mSidechain = false;
    int32_t mLastRequestId = -1;
    bool mRenameNewBank = false;
    bool mRenameNewPreset = false;
    // The new preset whose sound came and whose name box is due with the lists' next
    // update (mRenameNewPreset), by its capture request and its identity; requestId -1:
    // none.
    struct CNewPresetBox
    {
        int32_t requestId = -1;
        int32_t bankKey = -1;
        int32_t presetKey = -1;
    };
    CNewPresetBox mNewPresetBox;
    CRenameSubject mBankRename;
    CRenameSubject mPresetRename;
    int32_t mPendingPresetSelection = -1;
    CParamGroupSelector* mGroupSelector = nullptr;
    CString mRegistryId;
    CTextView* mPresetList = nullptr;
    CPresetBankList mUserBanks;
    // Kept in step with mUserBanks by every load and save.
    CPresetIdentities mIdentities;
    CPresetManagerListListener mListListener;
    CStringArray mSessionPresetNames;
    // The item's name; the listener is filed under its address.
    CString mStoreName;
    bool mStoreDamaged = false;
    CFileHost mFileHost{*this};
};

} // namespace zek
