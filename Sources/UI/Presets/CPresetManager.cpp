/*
 * Keeps a bank list and a preset list in step with the user banks of a store and with the factory
 * and session names the audio side reports, and turns list and button events into changes of them.
 * onPresetUpdate rebuilds both lists from the held state; a changed user bank is written back by
 * saveUserBanks, which stores all the banks as one item. Sounds come later than they are asked
 * for: a request leaves a record under an id, and onPresetData or onBankData takes it out again.
 * As rows can move between a question and its answer, targets are kept as identity keys, and
 * followStore runs before they are looked up.
 */
#include "UI/Presets/CPresetManager.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Core/CConsole.h"
#include "Core/CSystem.h"
#include "Core/CErrorList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceConnector.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <utility>

namespace zek {

namespace {

// A named array and not a literal at each use: it is passed as a template argument, which has to
// name an object with static storage and cannot be a string literal.
constexpr char kPresetManagerSource[] = "UI/CPresetManager";

// Where a damaged item file is moved before it is replaced: "<item>.damaged", then
// "<item>.damaged-2" and so on up to this many.
constexpr int32_t kMaxDamagedCopies = 100;

// The handler is a template argument, so each one gets an instantiation of its own and no member
// pointer has to be kept with the event. A method of another signature does not compile here.
template <CErrorList* (CPresetManager::*Method)()>
void addPlain(CClassInfo* classInfo, const char* event)
{
    classInfo->setEventHandler(event, &framedPlainEventHandler<CPresetManager, kPresetManagerSource, Method>);
}

// For handlers that read the event's arguments or, as onConfirmSubject does, write answers into
// them.
template <CErrorList* (CPresetManager::*Method)(CVariantMap&)>
void addWithArgs(CClassInfo* classInfo, const char* event)
{
    classInfo->setEventHandlerWithArgs(event, &framedEventHandler<CPresetManager, kPresetManagerSource, Method>);
}

// The line is a parameter because __LINE__ has to be expanded where the error passes through;
// written in here it would give this helper's line for all of them.
CErrorList* framed(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kPresetManagerSource>(error, object, line);
}

} // namespace

// ---- CPresetManagerListListener -------------------------------------------------------------

CPresetManagerListListener::CPresetManagerListListener(CPresetManager* owner) noexcept
    : CPostingAppDataListener<CPresetManager>(owner, CPresetManager::kSharedBanksUpdate)
{
}

// ---- life ---------------------------------------------------------------------------------------

CPresetManager::CPresetManager() : mListListener(this) {}

CPresetManager::~CPresetManager()
{
    // uninit detaches the listener too. The repeat covers an object destroyed without it, as the
    // listener was built with a pointer to this one.
    mListListener.setNotifier(nullptr);
    mInterfaceClient.release();
}

CObject* CPresetManager::create()
{
    return new CPresetManager();
}

// The event names are what listenObject in init and initChilds refers to: the preset list's
// "paragraph-text-changed", for one, arrives as "preset-rename". A name changed on one side only
// leaves the event without its handler.
void CPresetManager::registerClass(CClassInfo* classInfo)
{
    CFrame::registerClass(classInfo);
    addWithArgs<&CPresetManager::onBankAdd>(classInfo, "bank-add");
    addPlain<&CPresetManager::onBankCanRename>(classInfo, "bank-can-rename");
    addWithArgs<&CPresetManager::onBankDelete>(classInfo, "bank-delete");
    addPlain<&CPresetManager::onBankLoad>(classInfo, "bank-load");
    addWithArgs<&CPresetManager::onBankRename>(classInfo, "bank-rename");
    addPlain<&CPresetManager::onBankSave>(classInfo, "bank-save");
    addWithArgs<&CPresetManager::onBankSort>(classInfo, "bank-sort");
    addWithArgs<&CPresetManager::onPerformBankLoad>(classInfo, "perform-bank-load");
    addWithArgs<&CPresetManager::onPerformBankSave>(classInfo, "perform-bank-save");
    addWithArgs<&CPresetManager::onPerformPresetLoad>(classInfo, "perform-preset-load");
    addWithArgs<&CPresetManager::onPerformPresetSave>(classInfo, "perform-preset-save");
    addPlain<&CPresetManager::onPresetActivate>(classInfo, "preset-activate");
    addWithArgs<&CPresetManager::onPresetAdd>(classInfo, "preset-add");
    addPlain<&CPresetManager::onPresetCanRename>(classInfo, "preset-can-rename");
    addWithArgs<&CPresetManager::onPresetDelete>(classInfo, "preset-delete");
    addPlain<&CPresetManager::onPresetLoad>(classInfo, "preset-load");
    addWithArgs<&CPresetManager::onPresetRename>(classInfo, "preset-rename");
    addWithArgs<&CPresetManager::onPresetReplace>(classInfo, "preset-replace");
    addPlain<&CPresetManager::onPresetSave>(classInfo, "preset-save");
    addWithArgs<&CPresetManager::onPresetSetDefault>(classInfo, "preset-set-default");
    addWithArgs<&CPresetManager::onConfirmSubject>(classInfo, "confirm-subject");
    addPlain<&CPresetManager::onPresetUpdate>(classInfo, "preset-update");
    // The same constant is given to the listener's constructor, so a change in the store arrives
    // as an ordinary event and ends in followStore.
    addPlain<&CPresetManager::onSharedBanksUpdate>(classInfo, kSharedBanksUpdate);
}

CErrorList* CPresetManager::init()
{
    if (CErrorList* error = CWinDrag::init())
        return framed(error, this, __LINE__);
    // The three routing flags are used together in userBankPresetNames, which marks the presets
    // that do not fit them.
    mCheckRoutingCompatibility = getAttrBool("is-check-routing-compatibility");
    mMidSide = getAttrBool("is-mid-side");
    mSidechain = getAttrBool("is-sidechain");
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    mInterfaceClient.setRequired(true);
    // A window may do without a group selector; activeGroup then answers -1.
    if (CErrorList* error = findObjectByAttr(mGroupSelector, CString("group-selector"), false))
        return framed(error, this, __LINE__);
    // banksStore chooses the store by this flag, so it has to be set before initChilds loads the
    // banks for the first time.
    mGlobalData = getAttrBool("is-global-data");
    const CString& self = getFullName();
    // The object listens to itself: its own "on-..." events come back to it as the "perform-..."
    // handlers.
    listenObject(self, CString("on-bank-load"), CString("perform-bank-load"));
    listenObject(self, CString("on-bank-save"), CString("perform-bank-save"));
    listenObject(self, CString("on-preset-load"), CString("perform-preset-load"));
    listenObject(self, CString("on-preset-save"), CString("perform-preset-save"));
    return nullptr;
}

// The path is looked up relative to this object. A button that is absent or is no view gives null,
// which updateButtons skips, so a layout may leave out whichever it does not need.
CView* CPresetManager::findButton(const CString& path, const char* name)
{
    return dynamic_cast<CView*>(findObject(CString(".") + path + "." + name));
}

// Only the preset list is required. Without a bank list the first user bank is the one shown, and
// selectedBankParagraph answers with its row, so that the bank operations need no case of their
// own for it.
CErrorList* CPresetManager::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return framed(error, this, __LINE__);
    mBankList = dynamic_cast<CTextView*>(findObject(CString(".") + getAttrString("bank-list-path")));
    mPresetList = dynamic_cast<CTextView*>(findObject(CString(".") + getAttrString("preset-list-path")));
    if (!mPresetList)
        return framed(ZEK_ERROR("@zekstr_CPresetManager_initChilds_NoPresetList No preset list view found."), this,
                      __LINE__);

    const CString& presets = mPresetList->getFullName();
    // A new selection in either list runs the same full update, because the selected bank decides
    // the preset names and both selections decide the button states.
    listenObject(presets, CString("selected-paragraph-changed"), CString("preset-update"));
    if (mBankList) {
        const CString& banks = mBankList->getFullName();
        listenObject(banks, CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(banks, CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presets, CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presets, CString("paragraph-text-changed"), CString("preset-rename"));

    const CString bankButtons = getAttrString("bank-buttons-path");
    mBankAddButton = findButton(bankButtons, "add");
    mBankDeleteButton = findButton(bankButtons, "delete");
    mBankLoadButton = findButton(bankButtons, "load");
    mBankSaveButton = findButton(bankButtons, "save");
    const CString presetButtons = getAttrString("preset-buttons-path");
    mPresetAddButton = findButton(presetButtons, "add");
    mPresetDeleteButton = findButton(presetButtons, "delete");
    mPresetReplaceButton = findButton(presetButtons, "replace");
    mPresetLoadButton = findButton(presetButtons, "load");
    mPresetSaveButton = findButton(presetButtons, "save");
    mPresetActivateButton = findButton(presetButtons, "activate");
    mPresetSetDefaultButton = findButton(presetButtons, "set-default");

    mRegistryKey.listen(client(), getAttrString("param-registry"), this);
    mStoreName = getAttrString("store-name");
    // With an empty store name the banks live in memory only: there is no listener, and both
    // loadUserBanks and saveUserBanks return before they touch the store.
    if (!mStoreName.isEmpty())
        mListListener.setNotifier(&banksStore(), CAppData::nameKey(&mStoreName));
    // A failed load is printed and not returned, so that a damaged item does not keep the window
    // from opening.
    CErrorList::printAndRelease(loadUserBanks(true));
    // Needed although loadUserBanks updates the lists itself: it does not do so when the item is
    // not found or there is no store name.
    if (CErrorList* error = onPresetUpdate())
        return framed(error, this, __LINE__);
    if (mBankList) {
        // Comes after the update because the remembered bank row is checked against the number of
        // rows, which the update has just filled in.
        if (CErrorList* error = restoreSelection())
            return framed(error, this, __LINE__);
    }
    return nullptr;
}

// The order matters. Pending answers are taken first, as onPresetData needs the lists, the
// registry id and the store; then the selection is saved while both lists can be read; then the
// listener and the registry key are let go, and the base class ends last.
void CPresetManager::uninit()
{
    // The audio side answered a capture asked for here at once; the answer waits for the
    // loop's next turn, which this window will not see. Taken now, a new preset asked for
    // just before the window closed is made (named by the keys typed for it, or not).
    CAudioInterfaceClient* interfaceClient = client();
    if (!mPendingRequests.isEmpty() && interfaceClient && interfaceClient->connector() && mRegistryKey.isListening())
        CErrorList::printAndRelease(interfaceClient->connector()->pollBaseData());
    if (mBankList && mPresetList)
        saveSelection();
    mListListener.setNotifier(nullptr);
    mRegistryKey.unlisten(client());
    CWinDrag::uninit();
}

// Resolved at each call and not kept. The result may be null, so the handlers test it before they
// send a request.
CAudioInterfaceClient* CPresetManager::client()
{
    return mInterfaceClient.resolve();
}

// Banks and the default preset share this choice. The remembered selection does not: it goes to
// the local store whatever the flag says.
CAppData& CPresetManager::banksStore() const
{
    if (mGlobalData)
        return CAppDataGlobal::global();
    return CAppDataLocal::global();
}

// ---- the lists ----------------------------------------------------------------------------------

CValueList* CPresetManager::listSource(CTextView& list)
{
    // Null when the named source is no CValueList. onPresetUpdate then does nothing if it is the
    // preset list's, and works as if there were no bank list if it is the bank list's.
    return dynamic_cast<CValueList*>(list.findObject(list.getAttrString("text-source")));
}

// The layout is brought up to date before counting, as the texts may just have been replaced. A
// list without items is asked about separately and gives 0, whatever the wrapper counts.
int32_t CPresetManager::paragraphCount(CTextView& list)
{
    list.wrapper()->updateLayout();
    return list.hasNoItems() ? 0 : list.wrapper()->paragraphCount();
}

// Row numbers, not bank indices: user bank k is in row k + kFirstUserBank. Without a bank list the
// row of user bank 0 is given, so the subtraction done by the callers yields 0.
int32_t CPresetManager::selectedBankParagraph() const
{
    return mBankList ? mBankList->wrapper()->selectedParagraph() : kFirstUserBank;
}

int32_t CPresetManager::selectedPresetParagraph() const
{
    return mPresetList ? mPresetList->wrapper()->selectedParagraph() : -1;
}

// The session and factory rows make the index negative, so the result has to be tested for null
// before use, as the callers do.
CAudioPresetBank* CPresetManager::selectedUserBank() const
{
    return mUserBanks.findBank(selectedBankParagraph() - kFirstUserBank);
}

int32_t CPresetManager::activeGroup() const
{
    return mGroupSelector ? mGroupSelector->getActiveGroup() : -1;
}

void CPresetManager::scrollToSelection(CTextView& list)
{
    list.keepSelectionInView();
}

CErrorList* CPresetManager::openRenameEditor(CTextView& list)
{
    return list.canRename(-1, false);
}

// With ask set, the list's can-rename event is run on its target, and no box opens from here. It
// opens through a call without ask, such as the ones in onBankCanRename and onPresetCanRename. A
// list that names no such event gets its box at once.
CErrorList* CPresetManager::requestRename(CTextView& list, bool ask)
{
    const CString& event = list.getAttrString("editbox-can-rename-event");
    if (!ask || event.isEmpty()) {
        // The rows may move under the box (another window's save rebuilds the lists): its
        // commit goes to what it was opened on, known by identity.
        mIdentities.follow(mUserBanks);
        // Banks and presets have a record each, so opening a box in one list does not overwrite
        // what the other list's box was opened on.
        CRenameSubject& subject = &list == mBankList ? mBankRename : mPresetRename;
        // On the session row both keys are -1; onPresetRename handles that row by its index before
        // it looks at the keys.
        subject.bankKey = selectedBankIdentity().key;
        subject.presetKey = &list == mBankList ? -1 : selectedPresetIdentity().key;
        return openRenameEditor(list);
    }
    CObject* target = list.findObject(list.getAttrString("editbox-can-rename-target"));
    return target ? target->runEvent(event) : nullptr;
}

// Gives one name for each preset, in the bank's order, and nothing for a bank that is not there.
// The operations below use a row number directly as a preset index, so no preset may be left out.
CStringArray CPresetManager::userBankPresetNames(int32_t bankIndex) const
{
    CStringArray names;
    const CAudioPresetBank* bank = mUserBanks.findBank(bankIndex);
    if (!bank)
        return names;
    for (int32_t i = 0; i < bank->presetCount(); ++i) {
        const CAudioPreset& preset = *bank->preset(i);
        CString name = CDynListPresets::presetTitle(preset.name());
        // A preset that does not fit the routing is marked and still listed; leaving it out would
        // shift the rows after it away from their indices.
        if (mCheckRoutingCompatibility && !CAudioPreset::matchesIoParams(preset.entries(), mMidSide, mSidechain))
            name = CString(kUnavailablePrefix) + name;
        names.add(name);
    }
    return names;
}

void CPresetManager::onListenRegistry() {}

// Factory and session names come in separate calls and are kept apart; the current index counts
// only for the session. The registry id is taken from both: it becomes the prefix of stored preset
// names, and requestCapture does nothing while it is empty.
void CPresetManager::onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray& names,
                                      int32_t currentIndex)
{
    mRegistryId = registryId;
    if (isFactory) {
        mFactoryPresetNames = names;
    } else {
        mSessionPresetNames = names;
        mSessionCurrentIndex = currentIndex;
    }
    CErrorList::printAndRelease(onPresetUpdate());
}

// Fills the bank rows first, as the selected one decides which preset names follow. Only when both
// lists are in place does it do what was waiting for them: the pending selection, the button
// states and the name box of a new bank or preset.
CErrorList* CPresetManager::onPresetUpdate()
{
    CValueList* presetValues = mPresetList ? listSource(*mPresetList) : nullptr;
    if (!presetValues)
        return nullptr;
    // The mark of the current program is taken off before the rows change and set again below only
    // when the session is shown; otherwise it would stay on a row of another bank.
    mPresetList->wrapper()->setAltTextParagraph(-1);

    CStringArray names;
    bool showsSession = false;
    CValueList* bankValues = mBankList ? listSource(*mBankList) : nullptr;
    if (bankValues) {
        CStringArray banks;
        bankTitles(banks);
        if (CErrorList* error = bankValues->setValues(banks))
            return framed(error, this, __LINE__);
        if (CErrorList* error = mBankList->updateSelectedParagraph(false))
            return framed(error, this, __LINE__);
        // Read only after the titles were replaced and the selection brought up to date, since the
        // bank shown has to match the new rows.
        const int32_t bank = mBankList->wrapper()->selectedParagraph();
        if (bank < kFirstUserBank && !mRegistryKey.isListening()) {
            // Nothing to show of the audio side's banks.
        } else if (bank == 1) {
            for (int32_t i = 0; i < mFactoryPresetNames.count(); ++i)
                names.add(CDynListPresets::presetTitle(mFactoryPresetNames[i]));
        } else if (bank < kFirstUserBank) {
            for (int32_t i = 0; i < mSessionPresetNames.count(); ++i)
                names.add(CDynListPresets::presetTitle(mSessionPresetNames[i]));
            showsSession = true;
        } else {
            names = userBankPresetNames(bank - kFirstUserBank);
        }
    } else {
        names = userBankPresetNames(0);
    }

    if (CErrorList* error = presetValues->setValues(names))
        return framed(error, this, __LINE__);
    if (CErrorList* error = mPresetList->updateSelectedParagraph(false))
        return framed(error, this, __LINE__);
    if (showsSession)
        mPresetList->wrapper()->setAltTextParagraph(mSessionCurrentIndex);
    // The selection waits while there are no names, because the audio side may not have reported
    // them yet. The first update with names ends the wait in either case: pending row 7 in a list
    // of 5 names is dropped without selecting anything.
    if (mPendingPresetSelection >= 0 && names.count() > 0) {
        if (mPendingPresetSelection < names.count()) {
            mPresetList->wrapper()->selectParagraph(mPendingPresetSelection);
            scrollToSelection(*mPresetList);
        }
        mPendingPresetSelection = -1;
    }
    if (CErrorList* error = updateButtons())
        return framed(error, this, __LINE__);
    if (mRenameNewBank) {
        // Cleared before the request, so that an update run from within it does not ask for the
        // box a second time. The preset flag below is handled the same way.
        mRenameNewBank = false;
        if (mBankList) {
            if (CErrorList* error = requestRename(*mBankList, true))
                return framed(error, this, __LINE__);
        }
    }
    if (mRenameNewPreset) {
        mRenameNewPreset = false;
        // The box is being asked for now, so keys handed to pendingEditPressed later must no
        // longer name this preset.
        mNewPresetBox = CNewPresetBox();
        if (CErrorList* error = requestRename(*mPresetList, true))
            return framed(error, this, __LINE__);
    }
    return nullptr;
}

CErrorList* CPresetManager::updateButtons()
{
    const int32_t bank = mBankList ? mBankList->wrapper()->selectedParagraph() : 0;
    const bool user = !mBankList || bank >= kFirstUserBank;
    const bool factory = bank == 1;
    const int32_t selected = mPresetList->wrapper()->selectedParagraph();
    const int32_t presets = paragraphCount(*mPresetList);
    // A selected row alone does not prove that a preset is there, so the count is asked as well.
    const bool presetSelected = selected != -1 && presets > 0;
    // A preset file goes into the session bank only over the current program.
    const int32_t arrow = mPresetList->wrapper()->activeParagraph();
    // With a bank list: the factory row always disables loading. On the session row, with program
    // 3 current and row 5 selected, the second half disables it; with row 3 selected both halves
    // are false. On a user bank's row both are false even when no preset is selected, as a loaded
    // preset needs none to replace.
    const bool loadDisabled = ((factory || !presetSelected) && !user) || (bank == 0 && arrow != selected);
    const struct
    {
        CView* button;
        bool disabled;
    } states[] = {
        {mBankAddButton, false},
        {mBankLoadButton, false},
        {mBankSaveButton, false},
        {mBankDeleteButton, !user},
        {mPresetAddButton, !user},
        {mPresetDeleteButton, !(user && presetSelected)},
        {mPresetReplaceButton, !(user && presetSelected)},
        {mPresetLoadButton, loadDisabled},
        {mPresetSaveButton, !presetSelected},
        {mPresetActivateButton, !presetSelected},
        {mPresetSetDefaultButton, !presetSelected},
    };
    // Buttons the layout does not have are null here. An error is printed and not returned, so
    // that one button does not keep the rest from being set.
    for (const auto& state : states) {
        if (state.button)
            CErrorList::printAndRelease(state.button->setDisabled(state.disabled));
    }
    // Sorting needs two presets at least and a bank held in mUserBanks; the session's and the
    // factory's rows are not held there.
    const bool sortHidden = presets < 2 || (mBankList && bank < kFirstUserBank);
    if (CErrorList* error = setAttrChecked(CString(kSortButtonHidden), int32_t(sortHidden ? 1 : 0), true))
        return framed(error, this, __LINE__);
    return nullptr;
}

// ---- the user-bank store ------------------------------------------------------------------------

CErrorList* CPresetManager::loadUserBanks(bool reload)
{
    if (mStoreName.isEmpty())
        return nullptr;
    // There are three outcomes: an error marks the item as damaged; an item not found is checked
    // against the file on disk; a found one clears the mark and updates the lists.
    bool found = false;
    CErrorList* error = mUserBanks.load(banksStore(), mStoreName, reload, found);
    // Done before the error is looked at, because a failed load can have changed the banks too.
    // Keys are turned into indices of mUserBanks, so both have to describe the same banks.
    mIdentities.follow(mUserBanks);
    if (error) {
        // The banks read so far stay on show; the item is not saved over until it was
        // moved aside.
        mStoreDamaged = true;
        CErrorList::printAndRelease(onPresetUpdate());
        return framed(error, this, __LINE__);
    }
    if (!found) {
        // A file the store could not read at all (damaged block, cut short) counts as
        // missing there; it is the user's all the same.
        const CString folder = banksStore().primaryPath();
        if (!folder.isEmpty() && CSystem::fileExists(folder + mStoreName))
            mStoreDamaged = true;
        return nullptr;
    }
    mStoreDamaged = false;
    if (CErrorList* failed = onPresetUpdate())
        return framed(failed, this, __LINE__);
    return nullptr;
}

// True means that the item's place is free to write. On false the caller must not save, as the
// user's only copy is still there.
bool CPresetManager::keepDamagedItemAside()
{
    const CString folder = banksStore().primaryPath();
    if (folder.isEmpty())
        return false;
    // The two are joined as they are, so the folder has to end with its separator.
    const CString path = folder + mStoreName;
    if (!CSystem::fileExists(path))
        return true;  // nothing of the user's is left to overwrite
    for (int32_t n = 1; n <= kMaxDamagedCopies; ++n) {
        CString aside = path + ".damaged";
        if (n > 1)
            aside = aside + "-" + CString::fromInt(n);
        // An earlier copy is passed over and not replaced. When all the names up to
        // kMaxDamagedCopies are taken, the loop runs out and the answer is false.
        if (CSystem::fileExists(aside))
            continue;
        // A rename that fails ends the search at once and leaves the item where it was.
        if (!CSystem::renameFile(path, aside))
            break;
        CConsole::printLine((CString("Damaged preset banks kept as ") + aside).toUTF8().c_str(), true);
        return true;
    }
    CConsole::printLine("Unable to keep the damaged preset banks aside: they are not saved over.", true);
    return false;
}

void CPresetManager::saveUserBanks()
{
    // Comes before the early returns, so that keys and revisions match the changed banks even when
    // nothing is written. onPresetData reads the new preset's key right after this call.
    mIdentities.follow(mUserBanks);
    if (mStoreName.isEmpty())
        return;
    if (mStoreDamaged) {
        // The change then stays in memory only, and the mark stays set, so the next save tries to
        // move the item aside again.
        if (!keepDamagedItemAside())
            return;
        mStoreDamaged = false;
    }
    CWriteSeqBuffer buffer;
    CErrorList::printAndRelease(mUserBanks.save(buffer));
    CDataBuffer bytes;
    buffer.getData(bytes);
    // The item holds all the banks, so a save replaces what another window wrote to it. This is
    // why the handlers that act after a wait run followStore before they make their change.
    banksStore().writeData(mStoreName, bytes, this, CPresetBankList::kItemType);
}

void CPresetManager::savePreset(const CAudioPreset& preset, CDataBuffer& bytes)
{
    CWriteSeqBuffer buffer;
    CErrorList::printAndRelease(preset.save(buffer));
    buffer.getData(bytes);
}

// Written to the same store as the banks, under an item name of its own.
void CPresetManager::storeDefaultPreset(const CDataBuffer& bytes)
{
    banksStore().writeData(CString(kDefaultPresetItem), bytes, this, CAudioPreset::kBlockId);
}

CErrorList* CPresetManager::onSharedBanksUpdate()
{
    return followStore();
}

// Takes in the stored banks and puts the selection back where it belongs. With user bank 0
// selected in row 2 and a bank inserted before it by another window, its key is found at index 1
// and row 3 is selected.
CErrorList* CPresetManager::followStore()
{
    // Another window may have moved the rows: the selection follows its bank and preset.
    mIdentities.follow(mUserBanks);
    // Both identities are taken before the load, while the rows still match the banks they were
    // filled from.
    const CPresetIdentities::Identity bank = selectedBankIdentity();
    const CPresetIdentities::Identity preset = selectedPresetIdentity();
    CErrorList::printAndRelease(loadUserBanks(false));
    // There is nothing to follow on the session's and factory's rows. A selection still pending is
    // left to onPresetUpdate, which would otherwise compete with the one made here.
    if (!bank.isValid() || mPendingPresetSelection >= 0)
        return nullptr;
    const int32_t bankNow = mIdentities.findBank(bank.key);
    const int32_t presetNow = bankNow >= 0 ? mIdentities.findPreset(bankNow, preset.key) : -1;
    const bool bankMoved = bankNow >= 0 && mBankList && bankNow + kFirstUserBank != selectedBankParagraph();
    // Nothing moved, so the update already made by loadUserBanks is enough.
    if (!bankMoved && presetNow == selectedPresetParagraph())
        return nullptr;
    // The bank's row is set before the update, because the update fills the preset names from the
    // selected bank.
    if (bankMoved)
        mFileHost.selectBankParagraph(bankNow + kFirstUserBank);
    // A bank that is gone leaves the row where it was, as after a delete here.
    if (CErrorList* error = onPresetUpdate())
        return framed(error, this, __LINE__);
    // Compared afresh, since the update may have moved the preset selection itself. The buttons
    // are set again because the update computed them for the row selected before.
    if (presetNow != selectedPresetParagraph()) {
        mFileHost.selectPresetParagraph(presetNow);
        if (CErrorList* error = updateButtons())
            return framed(error, this, __LINE__);
    }
    return nullptr;
}

// An invalid identity, with key -1, stands for the session and the factory, whose rows have no
// keys.
CPresetIdentities::Identity CPresetManager::selectedBankIdentity() const
{
    if (selectedBankParagraph() < kFirstUserBank)
        return CPresetIdentities::Identity();
    return mIdentities.bank(selectedBankParagraph() - kFirstUserBank);
}

// With no preset selected the row is -1, which is out of range for mIdentities and gives an
// invalid identity.
CPresetIdentities::Identity CPresetManager::selectedPresetIdentity() const
{
    if (selectedBankParagraph() < kFirstUserBank)
        return CPresetIdentities::Identity();
    return mIdentities.preset(selectedBankParagraph() - kFirstUserBank, selectedPresetParagraph());
}

// ---- what a confirmation asked about --------------------------------------------------------------

namespace {

// A missing list, an empty one and a row out of range all give an empty text, so callers can
// compare or store the result without checks of their own.
CString rowText(CTextView* list, int32_t row)
{
    if (!list || row < 0)
        return CString();
    list->wrapper()->updateLayout();
    if (list->hasNoItems() || row >= list->wrapper()->paragraphCount())
        return CString();
    return list->wrapper()->paragraph(row).sourceText;
}

} // namespace

// Writes into the event's arguments what is selected at the time of the question; the confirmed
// action hands them back to selectSubject. User banks are described by key and revision, the
// session's and factory's rows by row number and title, as they have no keys.
CErrorList* CPresetManager::onConfirmSubject(CVariantMap& arguments)
{
    const int32_t bank = mBankList ? selectedBankParagraph() : -1;
    const int32_t preset = selectedPresetParagraph();
    arguments.get("subject-bank")->value.setInt(bank);
    arguments.get("subject-bank-title")->value.setFromString(rowText(mBankList, bank));
    arguments.get("subject-preset")->value.setInt(preset);
    arguments.get("subject-preset-title")->value.setFromString(rowText(mPresetList, preset));
    // Brings the revisions up to date before they are noted. A change made here earlier would
    // otherwise show up later as one made after the question.
    mIdentities.follow(mUserBanks);
    const CPresetIdentities::Identity userBank = selectedBankIdentity();
    const CPresetIdentities::Identity userPreset = selectedPresetIdentity();
    arguments.get("subject-bank-key")->value.setInt(userBank.key);
    arguments.get("subject-bank-revision")->value.setInt(userBank.revision);
    arguments.get("subject-preset-key")->value.setInt(userPreset.key);
    arguments.get("subject-preset-revision")->value.setInt(userPreset.revision);
    return nullptr;
}

// Turns the noted subject into rows as they are now, and answers false when it is gone or no
// longer what was asked about. A user bank is found by its key wherever it moved: found at index
// 3, it gives row 5, after the two fixed rows.
bool CPresetManager::findSubject(CVariantMap& arguments, Subject subject, int32_t& bank, int32_t& preset)
{
    const int32_t bankKey = arguments.getInt("subject-bank-key", -1);
    if (bankKey >= 0) {
        const int32_t found = mIdentities.findBank(bankKey);
        if (found < 0)
            return false;
        if (subject == Subject::bankAsItWas &&
            mIdentities.bank(found).revision != arguments.getInt("subject-bank-revision", -1))
            return false;
        bank = found + kFirstUserBank;
        // For a preset the bank's revision is not compared: it changes with any preset of the
        // bank, so a change to a neighbour would refuse the action. The preset's own revision is
        // compared below.
        if (subject != Subject::presetAsItWas)
            return true;
        const int32_t presetKey = arguments.getInt("subject-preset-key", -1);
        // No preset was selected at the question. The bank alone decides, and preset keeps the
        // value the caller gave it.
        if (presetKey < 0)
            return true;
        preset = mIdentities.findPreset(found, presetKey);
        return preset >= 0 &&
               mIdentities.preset(found, preset).revision == arguments.getInt("subject-preset-revision", -1);
    }
    // The session's and the factory's rows: they must still show what was asked about.
    if (mBankList) {
        bank = arguments.getInt("subject-bank", -1);
        if (bank < 0 || rowText(mBankList, bank) != arguments.getString("subject-bank-title"))
            return false;
    }
    if (subject != Subject::presetAsItWas || !mPresetList)
        return true;
    preset = arguments.getInt("subject-preset", -1);
    // Nothing was selected at the question, so nothing may be selected now either.
    if (preset < 0)
        return selectedPresetParagraph() < 0;
    return rowText(mPresetList, preset) == arguments.getString("subject-preset-title");
}

// Moves the selection to what was confirmed, so that the handlers can go on with the selected bank
// and preset. On false the user has been told and the handler must do nothing.
bool CPresetManager::selectSubject(CVariantMap& arguments, Subject subject)
{
    // An event without these arguments had no confirmation before it and acts on the selection as
    // it stands.
    if (!arguments.findValue("subject-bank"))
        return true;
    // What another window wrote and this one has not been told of yet counts too.
    CErrorList::printAndRelease(followStore());
    // This start value is what remains when there is no bank list, as findSubject then sets no
    // bank for the fixed rows.
    int32_t bank = selectedBankParagraph();
    int32_t preset = -1;
    if (!findSubject(arguments, subject, bank, preset)) {
        CErrorList::printAndRelease(runCommand(CString(kErrorSubjectChanged), nullptr));
        return false;
    }
    if (mBankList && bank != selectedBankParagraph()) {
        mFileHost.selectBankParagraph(bank);
        // A pending row was meant for the bank selected before; the update below would apply it to
        // this one.
        mPendingPresetSelection = -1;
        CErrorList::printAndRelease(onPresetUpdate());
    }
    // Comes after the change of bank, because the row counts within the presets of the bank now
    // shown.
    if (preset >= 0 && preset != selectedPresetParagraph())
        mFileHost.selectPresetParagraph(preset);
    return true;
}

// ---- the remembered selection -------------------------------------------------------------------

void CPresetManager::saveSelection()
{
    // Two row numbers with a space between: "3 5" is bank row 3 and preset row 5. Identity keys
    // would not do, as each CPresetIdentities counts them from 0 and they mean nothing to the next
    // window.
    const CString text = CString::fromInt(mBankList->wrapper()->selectedParagraph()) + " " +
                         CString::fromInt(mPresetList->wrapper()->selectedParagraph());
    CAppData::writeString(CAppDataLocal::global(), CString(kSelectionItem), text, this);
}

CErrorList* CPresetManager::restoreSelection()
{
    const CString text = CAppData::readString(CAppDataLocal::global(), CString(kSelectionItem), CString());
    if (text.isEmpty())
        return nullptr;
    CStringArray parts;
    text.split(parts, ' ', true, true);
    // Text of another shape is ignored and the selection stays as it is.
    if (parts.count() != 2)
        return nullptr;
    const int32_t bank = parts[0].toInt(0);
    const int32_t preset = parts[1].toInt(0);
    // The preset row is not checked against a count here, because the names of the audio side's
    // banks may still be on their way; onPresetUpdate checks it when they are there. A negative
    // preset row, as saved with nothing selected, drops the bank row too.
    if (bank < 0 || bank >= paragraphCount(*mBankList) || preset < 0)
        return nullptr;
    mBankList->wrapper()->selectParagraph(bank);
    scrollToSelection(*mBankList);
    mPendingPresetSelection = preset;
    if (CErrorList* error = onPresetUpdate())
        return framed(error, this, __LINE__);
    return nullptr;
}

// ---- bank operations ----------------------------------------------------------------------------

CErrorList* CPresetManager::onBankAdd(CVariantMap& arguments)
{
    if (!mBankList)
        return nullptr;
    // Told apart from the banks there: "Bank", "Bank 2" ...
    CStringArray taken;
    mUserBanks.bankNames(taken);
    const CString name = CPresetBankList::freeName(getAttrString("defbankname"), taken);
    const int32_t bank = selectedBankParagraph();
    // An insert goes before the selected user bank, or first when none is selected.
    int32_t position = mUserBanks.count() + kFirstUserBank;
    // With three user banks in rows 2 to 4, a plain add takes row 5, which is index 3 and the end.
    // An insert with row 4 selected takes row 4, index 2, before that bank; with the session
    // selected it takes row 2, index 0.
    if (arguments.getBool("is-insert"))
        position = bank > kFirstUserBank ? bank : kFirstUserBank;
    mUserBanks.insertBank(position - kFirstUserBank)->setName(name);
    saveUserBanks();
    mBankList->wrapper()->selectParagraph(position);
    scrollToSelection(*mBankList);
    // onPresetUpdate acts on this flag, once the new bank has its row in the list.
    mRenameNewBank = true;
    // Its name box opens with the lists' next update: the name typed meanwhile is for it.
    beginPendingEdit(*mBankList, kNewBankBox);
    return nullptr;
}

// Announces a name box that will open later, so that keys typed until then are kept for it. The
// token tells pendingEditPressed which box it was: kNewBankBox, or the id of a preset's request.
void CPresetManager::beginPendingEdit(CTextView& list, int32_t token)
{
    if (CWindowSharedData* shared = windowSharedData())
        shared->pendingEdit.begin(list.getFullName(), getFullName(), token, shared->hidInfo.buttonTime, false);
}

void CPresetManager::dropPendingEdit(CTextView* list, int32_t token)
{
    if (CWindowSharedData* shared = windowSharedData(); shared && list)
        shared->pendingEdit.dropFor(list->getFullName(), token);
}

// Receives what was typed for a box that has not opened yet. A new preset may still be waiting in
// mPendingRequests, or have arrived and be noted in mNewPresetBox; when neither knows the token,
// the keys are dropped.
CErrorList* CPresetManager::pendingEditPressed(int32_t token, const CPendingEdit::CKeys& keys)
{
    if (token == kNewBankBox) {
        // The new bank is there already: its box opens now (with the next update of the
        // lists) and takes the keys, or none opens.
        mRenameNewBank = !keys.empty();
        if (mRenameNewBank)
            if (CErrorList* error = onPresetUpdate())
                return framed(error, this, __LINE__);
        return nullptr;
    }
    // The new preset comes with its sound; the keys name it then.
    if (auto* entry = mPendingRequests.find(token)) {
        // Set even when no key was typed, because no box may open for this preset any more; it
        // then keeps the name it is given on arrival.
        entry->value.isNamedWithoutBox = true;
        entry->value.typedKeys = keys;
    } else if (token == mNewPresetBox.requestId) {
        // Its sound came already and its box was due: the keys name it now.
        nameNewPresetWithoutBox(keys);
    }
    return nullptr;
}

void CPresetManager::nameNewPresetWithoutBox(const CPendingEdit::CKeys& keys)
{
    const CNewPresetBox made = std::exchange(mNewPresetBox, CNewPresetBox());
    // Cleared before followStore, which can run onPresetUpdate and would open the very box that is
    // to be left out.
    mRenameNewPreset = false;
    if (keys.empty() || !mPresetList)
        return;
    CErrorList::printAndRelease(followStore());
    const int32_t bankIndex = mIdentities.findBank(made.bankKey);
    const int32_t index = bankIndex >= 0 ? mIdentities.findPreset(bankIndex, made.presetKey) : -1;
    CAudioPresetBank* bank = mUserBanks.findBank(bankIndex);
    if (!bank || index < 0)
        return; // gone meanwhile
    CAudioPreset& preset = *bank->preset(index);
    CString registryId;
    CString title;
    // A stored name is a registry id, a colon and the title. From "x:Clean" only "Clean" is
    // offered to the keys, and "x" is put back in front of the result.
    splitNameAtColon(preset.name(), registryId, title);
    preset.setName(registryId + ":" + nameTypedWithoutBox(*mPresetList, title, keys));
    saveUserBanks();
    CErrorList::printAndRelease(onPresetUpdate());
}

CErrorList* CPresetManager::onBankCanRename()
{
    // The titles of the session and the factory are fixed, so only the rows of user banks can be
    // edited.
    if (!mBankList || selectedBankParagraph() < kFirstUserBank)
        return nullptr;
    if (CErrorList* error = requestRename(*mBankList, false))
        return framed(error, this, __LINE__);
    return nullptr;
}

CErrorList* CPresetManager::onBankRename(CVariantMap& arguments)
{
    // Taken out and reset in one step, so a subject serves a single commit and cannot be used
    // again by a later one.
    const CRenameSubject subject = std::exchange(mBankRename, CRenameSubject());
    const int32_t row = arguments.getInt("paragraph-index", -1);
    if (!mBankList || row < 0)
        return nullptr;
    // The box wrote the name into the row it was opened on.
    const CString name = rowText(mBankList, row);
    // Only after the name was read from its row: this can fill the list again from the stored
    // banks, and the typed text would be lost.
    CErrorList::printAndRelease(followStore());
    CAudioPresetBank* bank = mUserBanks.findBank(mIdentities.findBank(subject.bankKey));
    if (!bank)
        return nullptr;  // gone meanwhile; followStore showed the lists afresh
    bank->setName(name);
    saveUserBanks();
    return nullptr;
}

CErrorList* CPresetManager::onBankDelete(CVariantMap& arguments)
{
    // The order of the tests counts: selectSubject may move the selection, and selectedUserBank
    // has to see it afterwards. The bank must be as it was at the question, so one whose presets
    // changed meanwhile is not deleted.
    if (!mBankList || !selectSubject(arguments, Subject::bankAsItWas) || !selectedUserBank())
        return nullptr;
    mUserBanks.removeBank(selectedBankParagraph() - kFirstUserBank);
    saveUserBanks();
    return nullptr;
}

CErrorList* CPresetManager::onBankSort(CVariantMap& arguments)
{
    // Finding the bank is enough here; one that changed since the question is sorted as it is now.
    if (!selectSubject(arguments, Subject::bank))
        return nullptr;
    CAudioPresetBank* bank = selectedUserBank();
    if (!bank)
        return nullptr;
    // A stable sort: presets whose names differ only in case keep their order.
    CArray<const CAudioPreset*> sorted;
    // Pointers are sorted, not presets. They point into the bank and are good only until
    // copyPresets below replaces its contents.
    for (int32_t i = 0; i < bank->presetCount(); ++i)
        sorted.add(bank->preset(i));
    // comparePresetNames takes pointers to its elements, and the elements are pointers themselves,
    // hence the addresses of a and b.
    std::stable_sort(sorted.data(), sorted.data() + sorted.count(), [](const CAudioPreset* a, const CAudioPreset* b) {
        return CAudioPresetBank::comparePresetNames(&a, &b) < 0;
    });
    // The selection follows the preset it was on, so that what acts on the selection
    // next (Update, Delete) acts on that preset, not on whichever took its row.
    const int32_t selected = selectedPresetParagraph();
    const CAudioPreset* selectedPreset =
        selected >= 0 && selected < bank->presetCount() ? bank->preset(selected) : nullptr;
    int32_t selectedAfter = -1;
    CAudioPresetBank ordered;
    for (int32_t i = 0; i < sorted.count(); ++i) {
        ordered.addPresetCopy(*sorted[i]);
        // Compared by address, which also tells presets of the same name apart. With "B", "A", "C"
        // and row 0 selected, "B" comes second and selectedAfter is 1.
        if (sorted[i] == selectedPreset)
            selectedAfter = i;
    }
    bank->copyPresets(ordered);
    saveUserBanks();
    if (selectedAfter >= 0)
        mFileHost.selectPresetParagraph(selectedAfter);
    return nullptr;
}

// Sets the row numbers used throughout: 0 is the session, 1 the factory, and user bank k has row k
// + 2. kFirstUserBank has to agree with the number of titles added before the loop.
void CPresetManager::bankTitles(CStringArray& titles) const
{
    titles.clear();
    titles.add(CString(kSessionBankTitle));
    titles.add(CString(kFactoryBankTitle));
    for (int32_t k = 0; k < mUserBanks.count(); ++k)
        titles.add(mUserBanks.bank(k)->name());
}

// ---- preset operations --------------------------------------------------------------------------

CErrorList* CPresetManager::onPresetActivate()
{
    CAudioInterfaceClient* interfaceClient = client();
    if (!mRegistryKey.isListening() || !interfaceClient)
        return nullptr;
    const int32_t bank = selectedBankParagraph();
    const int32_t index = selectedPresetParagraph();
    // The session's and the factory's presets are held by the audio side and go by index. A user
    // preset is sent whole, along with the active group, and its index is checked here because it
    // is used on the bank directly.
    if (bank == 1) {
        interfaceClient->activateFactoryPreset(mRegistryKey.value(), index);
    } else if (bank == 0) {
        interfaceClient->setCurrentProgram(mRegistryKey.value(), index);
    } else if (const CAudioPresetBank* user = selectedUserBank()) {
        if (index >= 0 && index < user->presetCount())
            interfaceClient->activatePreset(mRegistryKey.value(), *user->preset(index), activeGroup());
    }
    return nullptr;
}

// Ids count upwards, so an answer is matched to its own request even when several are waiting.
// Callers fill in the record before they send the request, so the answer finds it complete.
int32_t CPresetManager::addRequest(CPendingRequest*& record)
{
    const int32_t id = ++mLastRequestId;
    record = &mPendingRequests.findOrInsert(id)->value;
    *record = CPendingRequest();
    return id;
}

CErrorList* CPresetManager::onPresetAdd(CVariantMap& arguments)
{
    requestCapture(arguments.getBool("is-insert"), false);
    return nullptr;
}

CErrorList* CPresetManager::onPresetReplace(CVariantMap& arguments)
{
    // An update overwrites a preset, so it goes ahead only if that preset is still the one that
    // was confirmed.
    if (selectSubject(arguments, Subject::presetAsItWas))
        requestCapture(false, true);
    return nullptr;
}

void CPresetManager::requestCapture(bool insert, bool replace)
{
    CAudioInterfaceClient* interfaceClient = client();
    // Captures go into user banks only, and a registry id is needed because the new preset's
    // stored name begins with it.
    if (!mRegistryKey.isListening() || !interfaceClient || (mBankList && selectedBankParagraph() < kFirstUserBank) ||
        mRegistryId.isEmpty())
        return;
    // The first bank is made in memory only; it is written together with the preset when the sound
    // has arrived.
    if (mUserBanks.isEmpty())
        mUserBanks.insertBank(0);
    if (!selectedUserBank())
        return;
    // A bank made just above gets its key here. Without it the record would carry -1, and
    // onPresetData could not find the bank.
    mIdentities.follow(mUserBanks);
    CPendingRequest* record = nullptr;
    const int32_t id = addRequest(record);
    record->isUserBankTarget = true;
    record->bankKey = selectedBankIdentity().key;
    record->isInsert = insert;
    record->isReplace = replace;
    // For an insert this is the preset to go before, for an update the one to overwrite; a plain
    // add does not use it. The revision is compared for an update only.
    const CPresetIdentities::Identity preset = selectedPresetIdentity();
    record->presetKey = preset.key;
    record->presetRevision = preset.revision;
    // A new preset's name box opens once the audio side has captured the sound: the name
    // typed meanwhile is for it.
    if (!replace && mPresetList)
        beginPendingEdit(*mPresetList, id);
    // No preset index is named (-1), as the sound now playing is wanted; onPresetSetDefault asks
    // for a stored one through the same call.
    interfaceClient->requestPreset(mRegistryKey.value(), id, false, -1, activeGroup());
}

CErrorList* CPresetManager::onPresetDelete(CVariantMap& arguments)
{
    if (!selectSubject(arguments, Subject::presetAsItWas) || (mBankList && selectedBankParagraph() < kFirstUserBank))
        return nullptr;
    CAudioPresetBank* bank = selectedUserBank();
    const int32_t index = selectedPresetParagraph();
    if (!bank || index < 0 || index >= bank->presetCount())
        return nullptr;
    // The bank is rebuilt without the one preset: of indices 0 to 3 with 1 deleted, the old 0, 2
    // and 3 remain in that order.
    CAudioPresetBank kept;
    for (int32_t i = 0; i < bank->presetCount(); ++i) {
        if (i != index)
            kept.addPresetCopy(*bank->preset(i));
    }
    bank->copyPresets(kept);
    saveUserBanks();
    if (mBankList) {
        if (CErrorList* error = mBankList->updateSelectedParagraph(true))
            return framed(error, this, __LINE__);
    }
    return nullptr;
}

CErrorList* CPresetManager::onPresetCanRename()
{
    // Factory presets cannot be renamed. The session's can, as onPresetRename passes their names
    // on to the audio side.
    if (mBankList && selectedBankParagraph() == 1)
        return nullptr;
    if (CErrorList* error = requestRename(*mPresetList, false))
        return framed(error, this, __LINE__);
    return nullptr;
}

CErrorList* CPresetManager::onPresetRename(CVariantMap& arguments)
{
    const CRenameSubject subject = std::exchange(mPresetRename, CRenameSubject());
    const int32_t index = arguments.getInt("paragraph-index", -1);
    if (index < 0)
        return nullptr;
    // The box wrote the name into the row it was opened on.
    const CString text = rowText(mPresetList, index);
    // Session programs have no identity here, so the row the box was opened on serves as the
    // index, and the change goes to the audio side instead of the store.
    if (selectedBankParagraph() == 0) {
        CAudioInterfaceClient* interfaceClient = client();
        if (mRegistryKey.isListening() && interfaceClient)
            interfaceClient->renamePreset(mRegistryKey.value(), index, text);
        return nullptr;
    }
    // As for a bank, this has to wait until the text was read, because it can fill the rows again.
    CErrorList::printAndRelease(followStore());
    const int32_t bankIndex = mIdentities.findBank(subject.bankKey);
    const int32_t presetIndex = mIdentities.findPreset(bankIndex, subject.presetKey);
    CAudioPresetBank* bank = mUserBanks.findBank(bankIndex);
    if (!bank || presetIndex < 0)
        return nullptr;  // gone meanwhile; followStore showed the lists afresh
    CAudioPreset& preset = *bank->preset(presetIndex);
    CString registryId;
    CString oldName;
    splitNameAtColon(preset.name(), registryId, oldName);
    // Only the title changes; the preset keeps the registry id it was stored with.
    preset.setName(registryId + ":" + text);
    saveUserBanks();
    return nullptr;
}

CErrorList* CPresetManager::onPresetSetDefault(CVariantMap& arguments)
{
    if (!selectSubject(arguments, Subject::presetAsItWas))
        return nullptr;
    const int32_t index = selectedPresetParagraph();
    if (index < 0)
        return nullptr;
    const int32_t bank = selectedBankParagraph();
    // The contents of session and factory presets are with the audio side. They are asked for, and
    // onPresetData stores them when they come; a user preset is at hand and is stored at once.
    if (bank < kFirstUserBank) {
        CAudioInterfaceClient* interfaceClient = client();
        if (!mRegistryKey.isListening() || !interfaceClient)
            return nullptr;
        CPendingRequest* record = nullptr;
        const int32_t id = addRequest(record);
        record->isDefault = true;
        interfaceClient->requestPreset(mRegistryKey.value(), id, bank == 1, index, -1);
        return nullptr;
    }
    const CAudioPresetBank* user = selectedUserBank();
    if (!user || index >= user->presetCount())
        return nullptr;
    CDataBuffer bytes;
    savePreset(*user->preset(index), bytes);
    storeDefaultPreset(bytes);
    return nullptr;
}

// ---- answers ------------------------------------------------------------------------------------

bool CPresetManager::takeRequest(int32_t requestId, CPendingRequest& request)
{
    // The record is removed as it is read, so each answer is used once. An id that is not known,
    // such as one already answered, gives false and the callers ignore the answer.
    auto* entry = mPendingRequests.find(requestId);
    if (!entry)
        return false;
    request = entry->value;
    mPendingRequests.remove(requestId);
    return true;
}

// Serves three kinds of request: a file, the default preset, and a user bank, where the sound is
// added, inserted or written over a preset. For a bank the order is to find the target by key,
// make room, name and save, and only then set the selection, as the keys of new presets exist
// after the save.
CErrorList* CPresetManager::onPresetData(int32_t requestId, const CAudioPreset& received)
{
    CPendingRequest request;
    if (!takeRequest(requestId, request))
        return nullptr;

    if (!request.isUserBankTarget) {
        CDataBuffer bytes;
        savePreset(received, bytes);
        if (request.isFile) {
            if (CErrorList* error = writePresetFile(request.path, bytes))
                return framed(error, this, __LINE__);
        } else if (request.isDefault) {
            storeDefaultPreset(bytes);
        }
        return nullptr;
    }

    // The bank and preset the request was made for, not the selection now: it may have
    // moved, and another window may have changed the banks.
    CErrorList::printAndRelease(followStore());
    const int32_t bankIndex = mIdentities.findBank(request.bankKey);
    CAudioPresetBank* bank = mUserBanks.findBank(bankIndex);
    const int32_t index = bankIndex >= 0 ? mIdentities.findPreset(bankIndex, request.presetKey) : -1;
    // An update writes only over the preset as it was when asked for.
    const bool replacedChanged =
        request.isReplace && (index < 0 || mIdentities.preset(bankIndex, index).revision != request.presetRevision);
    if (!bank || replacedChanged) {
        // Gone or changed meanwhile: the sound is written nowhere else, and no name box
        // opens for it.
        dropPendingEdit(mPresetList, requestId);
        if (CErrorList* error = runCommand(CString(kErrorSubjectChanged), nullptr))
            return framed(error, this, __LINE__);
        return nullptr;
    }
    const int32_t count = bank->presetCount();
    // False when the preset aimed at is gone or none was selected. An insert then adds at the end
    // instead.
    const bool aimed = index >= 0 && index < count;
    const bool replacing = request.isReplace && aimed;
    // A press came before the new preset's box: what it selected stays selected.
    const CPresetIdentities::Identity selectedBefore = selectedPresetIdentity();
    // In a bank of 4, a plain add writes to index 4, the one addPreset appends. An insert at index
    // 1 writes to a new empty preset there, and the old 1 to 3 become 2 to 4. An update writes to
    // its own index and the count stays.
    int32_t target = count;
    CString name;
    CStringArray taken;
    for (int32_t i = 0; i < count; ++i)
        taken.add(CDynListPresets::presetTitle(bank->preset(i)->name()));
    if (request.isInsert && aimed) {
        CAudioPresetBank grown;
        for (int32_t i = 0; i < count; ++i) {
            if (i == index)
                grown.addPreset();
            grown.addPresetCopy(*bank->preset(i));
        }
        bank->copyPresets(grown);
        target = index;
    } else if (replacing) {
        target = index;
        // An update changes the sound only: the title in the bank is kept, not the one that came
        // with the sound.
        name = CDynListPresets::presetTitle(bank->preset(index)->name());
    } else {
        bank->addPreset();
    }
    if (!replacing) {
        name = CDynListPresets::presetTitle(received.name());
        if (name.isEmpty())
            name = getAttrString("defpresetname");
        // Told apart from the presets of the bank: "Clean Warmth", "Clean Warmth 2" ...
        name = CPresetBankList::freeName(name, taken);
        if (request.isNamedWithoutBox)
            name = nameTypedWithoutBox(*mPresetList, name, request.typedKeys);
    }
    CAudioPreset& preset = *bank->preset(target);
    preset.assign(received);
    // Set after assign, so that the name chosen above is the one that stays and not the received
    // one.
    preset.setName(mRegistryId + ":" + name);
    saveUserBanks();
    const bool shown = mPresetList && bankIndex + kFirstUserBank == selectedBankParagraph();
    if (shown && request.isNamedWithoutBox) {
        // Selected by key and not by the old row, as an insert may have moved it: row 2 becomes
        // row 3 when the new preset went in at row 1.
        mPresetList->wrapper()->selectParagraph(mIdentities.findPreset(bankIndex, selectedBefore.key));
    } else if (shown) {
        mPresetList->wrapper()->selectParagraph(target);
        if (!replacing) {
            scrollToSelection(*mPresetList);
            mRenameNewPreset = true;
            // Kept until onPresetUpdate asks for the box: a press that comes before that still has
            // to find this preset, through pendingEditPressed.
            mNewPresetBox = {requestId, mIdentities.bank(bankIndex).key, mIdentities.preset(bankIndex, target).key};
        }
    }
    // Its box opens with the lists' next update, or not at all.
    if (!shown || request.isNamedWithoutBox || replacing)
        dropPendingEdit(mPresetList, requestId);
    return nullptr;
}

// Applies the kept keys to the proposed name as the list's edit box would, so the preset is called
// the same as if the box had opened in time. A cancelled edit gives back the proposed name, and an
// emptied one the list's own substitute.
CString CPresetManager::nameTypedWithoutBox(CTextView& list, const CString& name, const CPendingEdit::CKeys& keys)
{
    bool cancelled = false;
    CString typed = list.editBoxTextAfter(name, keys, cancelled);
    // As the box's result is taken (CTextView::onEditBoxTextChanged).
    if (cancelled)
        return name;
    if (typed.isEmpty())
        typed = list.getAttrString("editbox-empty-value");
    return typed;
}

// The answer brings only the id and the bank; the path to write to comes from the record. A record
// that is not for a bank is used up all the same, and nothing is written.
CErrorList* CPresetManager::onBankData(int32_t requestId, const CAudioPresetBank& bank)
{
    CPendingRequest request;
    if (!takeRequest(requestId, request))
        return nullptr;
    if (!request.isBank)
        return nullptr;
    CWriteSeqBuffer buffer;
    CErrorList::printAndRelease(bank.save(buffer));
    CDataBuffer bytes;
    buffer.getData(bytes);
    if (CErrorList* error = writeBankFile(request.path, bytes))
        return framed(error, this, __LINE__);
    return nullptr;
}

} // namespace zek
