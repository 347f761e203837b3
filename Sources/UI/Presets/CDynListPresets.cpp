/*
 * Serves the entries of a preset popup and turns a chosen entry back into a command for the audio
 * interface. Session and factory titles are pushed in through onUpdateRegistry and cached; stored
 * banks are read from app data by onSharedBanksUpdate, first from initChilds and later by posted
 * event. getListItems lays the entries out and onActivatePreset undoes the same layout, so list
 * ids, the separator's position and the index offsets must be changed in both together. Activation
 * needs the registry key taken in initChilds, which uninit gives back.
 */
#include "UI/Presets/CDynListPresets.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "UI/CValueListItems.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

// Labels this class's error frames and handlers. It is a named array because a string literal
// cannot be a template argument.
constexpr char kDynListPresetsSource[] = "UI/CDynListPresets";

// The lists of bank mode.
constexpr int32_t kBankList = 0;
constexpr int32_t kSessionList = 1;
constexpr int32_t kFactoryList = 2;
// Stored bank k is list 3 + k, so list 5 is bank 2. onActivatePreset takes one off the list id
// before it compares, so there the same bank is reached as 4 - 2.
constexpr int32_t kFirstStoredBankList = 3;

} // namespace

// ---- CDynListPresetsListListener --------------------------------------------------------------

CDynListPresetsListListener::CDynListPresetsListListener(CDynListPresets* owner) noexcept
    : CPostingAppDataListener<CDynListPresets>(owner, CDynListPresets::kSharedBanksUpdate)
{
}

// ---- CDynListPresets --------------------------------------------------------------------------

CDynListPresets::CDynListPresets() noexcept : mBanksListener(this), mUserBanksListener(this) {}

CDynListPresets::~CDynListPresets()
{
    mBanksListener.setNotifier(nullptr);
    mUserBanksListener.setNotifier(nullptr);
    mClient.release();
}

CObject* CDynListPresets::create()
{
    return new CDynListPresets();
}

void CDynListPresets::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandlerWithArgs(
        kActivatePreset,
        &framedEventHandler<CDynListPresets, kDynListPresetsSource, &CDynListPresets::onActivatePreset>);
    classInfo->setEventHandler(
        kSharedBanksUpdate,
        &framedPlainEventHandler<CDynListPresets, kDynListPresetsSource, &CDynListPresets::onSharedBanksUpdate>);
}

CErrorList* CDynListPresets::init()
{
    if (CErrorList* error = CObject::init())
        return framedBy<kDynListPresetsSource>(error, this, __LINE__);
    mClient.init(this, CString(), CString(), this, CString("interface-client"));
    mClient.setRequired(true);
    mCheckRouting = getAttrBool("is-check-routing-compatibility");
    mGlobalData = getAttrBool("is-global-data");
    mMidSide = getAttrBool("is-mid-side");
    mSidechain = getAttrBool("is-sidechain");
    mShowBanks = getAttrBool("is-show-banks");
    return nullptr;
}

CErrorList* CDynListPresets::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return framedBy<kDynListPresetsSource>(error, this, __LINE__);
    mRegistryKey.listen(client(), getAttrString("param-registry"), this);
    mStoreName = getAttrString("store-name");
    // nameKey is given the address of the member, so mStoreName is filled in first and must stay
    // at that address while the listener is attached.
    if (!mStoreName.isEmpty())
        mBanksListener.setNotifier(&store(), CAppData::nameKey(&mStoreName));
    if (!mShowBanks) {
        mUserStoreName = getAttrString("store-name-user");
        if (!mUserStoreName.isEmpty())
            mUserBanksListener.setNotifier(&store(), CAppData::nameKey(&mUserStoreName));
    }
    // The first load runs directly, without waiting for an event. onSharedBanksUpdate prints load
    // errors and returns null, so an unreadable bank does not make the initialisation fail.
    return framedBy<kDynListPresetsSource>(onSharedBanksUpdate(), this, __LINE__);
}

void CDynListPresets::uninit()
{
    mBanksListener.setNotifier(nullptr);
    mUserBanksListener.setNotifier(nullptr);
    mRegistryKey.unlisten(client());
    CObject::uninit();
}

CAppData& CDynListPresets::store() const
{
    if (mGlobalData)
        return CAppDataGlobal::global();
    return CAppDataLocal::global();
}

CAudioInterfaceClient* CDynListPresets::client()
{
    return mClient.resolve();
}

CString CDynListPresets::presetTitle(const CString& name)
{
    CString registryId;
    CString title;
    splitNameAtColon(name, registryId, title);
    return title;
}

void CDynListPresets::onListenRegistry() {}

void CDynListPresets::onUpdateRegistry(bool isFactory, const CString&, const CStringArray& names,
                                       int32_t currentIndex)
{
    // Factory and session names arrive in separate calls. The current index is taken only from a
    // session call, so a factory update leaves the selection alone.
    if (isFactory) {
        mFactoryTitles = names;
    } else {
        mSessionTitles = names;
        mCurrentIndex = currentIndex;
    }
    // The callback has no return value to carry an error, so it ends here.
    CErrorList::printAndRelease(notifyListUpdated());
}

int32_t CDynListPresets::getSelectedIndex(int32_t listId)
{
    return mShowBanks && listId == kSessionList ? mCurrentIndex : -1;
}

int32_t CDynListPresets::getSubListId(int32_t listId, int32_t index)
{
    // Item 0 opens list 1, and item 2, the first stored bank, opens list 3, which agrees with
    // kFirstStoredBankList.
    if (mShowBanks && listId == kBankList)
        return index + 1;
    return CDynList::getSubListId(listId, index);
}

void CDynListPresets::addPresetItems(int32_t listId, const CAudioPresetBank& bank, int32_t firstIndex,
                                     CStringArray& titles)
{
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        const CAudioPreset& preset = *bank.preset(i);
        CString title = presetTitle(preset.name());
        // An unfit preset keeps its row instead of being left out, because onActivatePreset uses
        // the row's position as the preset's index in the bank.
        if (mCheckRouting && !CAudioPreset::matchesIoParams(preset.entries(), mMidSide, mSidechain)) {
            title = CString(kUnavailablePrefix) + title;
            itemState(listId, firstIndex + i).unavailable = true;
        }
        titles.add(title);
    }
}

void CDynListPresets::getListItems(int32_t listId, CStringArray& titles)
{
    if (!mShowBanks) {
        if (listId != 0 || mBanks.isEmpty())
            return;
        addPresetItems(listId, *mBanks.bank(0), 0, titles);
        if (mUserStoreName.isEmpty() || mUserBanks.isEmpty() || mUserBanks.bank(0)->presetCount() == 0)
            return;
        titles.add(CValueListItems::separatorItem());
        // The count is taken after the separator was added: with 5 presets in the first bank and
        // titles empty at the start it is 6, so the flags land on the rows really shown.
        addPresetItems(listId, *mUserBanks.bank(0), titles.count(), titles);
        return;
    }
    if (listId == kBankList) {
        titles.add(CString(kSessionBankTitle));
        titles.add(CString(kFactoryBankTitle));
        for (int32_t k = 0; k < mBanks.count(); ++k)
            titles.add(mBanks.bank(k)->name());
        return;
    }
    if (listId == kSessionList || listId == kFactoryList) {
        if (!mRegistryKey.isListening())
            return;
        const CStringArray& names = listId == kSessionList ? mSessionTitles : mFactoryTitles;
        for (int32_t i = 0; i < names.count(); ++i)
            titles.add(presetTitle(names[i]));
        return;
    }
    if (listId < kFirstStoredBankList)
        return;
    if (const CAudioPresetBank* bank = mBanks.findBank(listId - kFirstStoredBankList)) {
        addPresetItems(listId, *bank, 0, titles);
        return;
    }
    // Reached when findBank has no such bank, for example list 5 with two stored banks; one
    // flagged row is shown in place of an empty list.
    titles.add(CString(kInvalidListPrefix) + CString::fromInt(listId));
    itemState(listId, 0).unavailable = true;
}

void CDynListPresets::activate(const CAudioPresetBank* bank, int32_t index)
{
    // These checks let callers pass findBank's result and a computed index without testing them
    // first.
    if (!bank || index < 0 || index >= bank->presetCount())
        return;
    if (CAudioInterfaceClient* interfaceClient = client())
        interfaceClient->activatePreset(mRegistryKey.value(), *bank->preset(index), -1);
}

CErrorList* CDynListPresets::onActivatePreset(CVariantMap& arguments)
{
    if (!mRegistryKey.isListening())
        return nullptr;
    const int32_t index = arguments.getInt("index", 0);
    if (!mShowBanks) {
        if (mBanks.isEmpty())
            return nullptr;
        const int32_t presets = mBanks.bank(0)->presetCount();
        // With 5 presets, index 4 is the last of the first bank, 5 is the separator and matches
        // neither branch, and 6 becomes user preset 6 - 5 - 1 = 0.
        if (index < presets)
            activate(mBanks.bank(0), index);
        else if (index > presets)
            activate(mUserBanks.findBank(0), index - presets - 1);
        return nullptr;
    }
    // A missing list id reads as 0 and becomes -1, which matches no branch below; the bank list
    // itself ends the same way.
    const int32_t list = arguments.getInt("list-id", 0) - 1;
    CAudioInterfaceClient* interfaceClient = client();
    if (!interfaceClient)
        return nullptr;
    if (list == 0)
        interfaceClient->setCurrentProgram(mRegistryKey.value(), index);
    else if (list == 1)
        interfaceClient->activateFactoryPreset(mRegistryKey.value(), index);
    else if (list >= 2)
        activate(mBanks.findBank(list - 2), index);
    return nullptr;
}

CErrorList* CDynListPresets::loadBanks(const CString& name, CPresetBankList& banks, bool reload)
{
    bool found = false;
    if (CErrorList* error = banks.load(store(), name, reload, found))
        return framedBy<kDynListPresetsSource>(error, this, __LINE__);
    if (!found)
        return nullptr;
    return framedBy<kDynListPresetsSource>(notifyListUpdated(), this, __LINE__);
}

CErrorList* CDynListPresets::onSharedBanksUpdate()
{
    // Each error is printed on its own, so a failure with the first item does not stop the second
    // from being read.
    CErrorList::printAndRelease(loadBanks(mStoreName, mBanks, false));
    CErrorList::printAndRelease(loadBanks(mUserStoreName, mUserBanks, false));
    return nullptr;
}

} // namespace zek
