/*
 * Loads preset titles from two stored bank lists, offers them as one popup list and turns a chosen
 * or stepped position into an activated preset. Store changes arrive as a posted event that
 * reloads both lists, while changes of the title parameter refresh the title and the marked item.
 * Stepping raises the same event as the popup, so both routes end in onPopupResult. Saving has two
 * stages: onPerformSavePreset keeps the target path under a tag and sends a request, and
 * onPresetData writes the answer. init has to run before initChilds, which relies on the client
 * and the store choice set there.
 */
#include "UI/Presets/CQuickPresetSelector.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "UI/CFileDialogManager.h"
#include "UI/CValueListItems.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Presets/CPresetFiles.h"
#include "UI/Window/CFileDialog.h"

namespace zek {

namespace {

constexpr char kQuickPresetSource[] = "UI/Presets/CQuickPresetSelector";

} // namespace

// Both listeners post the same event, so the handler cannot tell which store item changed and
// reloads both lists.
CQuickPresetSelectorListListener::CQuickPresetSelectorListListener(CQuickPresetSelector* owner) noexcept
    : CPostingAppDataListener<CQuickPresetSelector>(owner, CQuickPresetSelector::kSharedBanksUpdate)
{
}

CQuickPresetSelector::CQuickPresetSelector() : mBanksListener(this), mUserBanksListener(this) {}

// The listeners are detached here as well as in uninit, so that neither can post to a selector
// that is being destroyed, even if uninit did not run.
CQuickPresetSelector::~CQuickPresetSelector()
{
    mBanksListener.setNotifier(nullptr);
    mUserBanksListener.setNotifier(nullptr);
    mClient.release();
}

CObject* CQuickPresetSelector::create()
{
    return new CQuickPresetSelector();
}

void CQuickPresetSelector::registerClass(CClassInfo* info)
{
    // The base class registers first, and this class then adds its own handlers. Each one is
    // wrapped in a framed template, so errors it returns carry this source name without every
    // handler adding it.
    CButton::registerClass(info);
    using C = CQuickPresetSelector;
    info->setAttrHandler("forced-title", &framedAttrHandler<C, kQuickPresetSource, &C::onForcedTitle>);
    info->setAttrHandler("forced-title-filter", &framedAttrHandler<C, kQuickPresetSource, &C::onForcedTitleFilter>);
    info->setEventHandler("load-preset", &framedPlainEventHandler<C, kQuickPresetSource, &C::onLoadPreset>);
    info->setEventHandlerWithArgs("perform-load-preset",
                                  &framedEventHandler<C, kQuickPresetSource, &C::onPerformLoadPreset>);
    info->setEventHandlerWithArgs("perform-save-preset",
                                  &framedEventHandler<C, kQuickPresetSource, &C::onPerformSavePreset>);
    info->setEventHandler("save-preset", &framedPlainEventHandler<C, kQuickPresetSource, &C::onSavePreset>);
    info->setEventHandler(kSharedBanksUpdate,
                          &framedPlainEventHandler<C, kQuickPresetSource, &C::onSharedBanksUpdate>);
}

CErrorList* CQuickPresetSelector::init()
{
    if (CErrorList* error = CButton::init())
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    mClient.init(this, CString(), CString(), this, CString("interface-client"));
    mClient.setRequired(true);
    allowAbsent = true;
    mTitleParamId = registerUIParam(CString(".ui-param-title"), true);
    // This must be read before the first call of store(), which picks the global or the local
    // store by it. A later change of the attribute has no effect until init runs again.
    mGlobalData = getAttrBool("is-global-data");
    // The selector listens to itself: the file dialog raises the result event named in
    // runFileDialog, and this link turns it into the perform event that does the work. The names
    // here must match kLoadResultEvent and kSaveResultEvent.
    listenObject(getFullName(), CString("on-load-preset"), CString("perform-load-preset"));
    listenObject(getFullName(), CString("on-save-preset"), CString("perform-save-preset"));
    return nullptr;
}

CErrorList* CQuickPresetSelector::initChilds()
{
    if (CErrorList* error = CButton::initChilds())
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    mRegistryKey.listen(client(), getAttrString("param-registry"), this);
    mStoreName = getAttrString("store-name");
    mUserStoreName = getAttrString("store-name-user");
    // An empty store name leaves its listener detached, so a selector without user presets is not
    // woken for them.
    if (!mStoreName.isEmpty())
        mBanksListener.setNotifier(&store(), CAppData::nameKey(&mStoreName));
    if (!mUserStoreName.isEmpty())
        mUserBanksListener.setNotifier(&store(), CAppData::nameKey(&mUserStoreName));
    // The listeners are attached before this first load, so a write that falls between the two
    // steps is still announced. Load errors are printed and released rather than returned, so a
    // bad store item does not stop the selector from being set up.
    CErrorList::printAndRelease(loadBanks(mStoreName, mBanks, mPresetTitles, true));
    CErrorList::printAndRelease(loadBanks(mUserStoreName, mUserBanks, mUserPresetTitles, true));
    return nullptr;
}

void CQuickPresetSelector::uninit()
{
    mBanksListener.setNotifier(nullptr);
    mUserBanksListener.setNotifier(nullptr);
    // The registry key is given up while the client can still be resolved, before the base class
    // is shut down.
    mRegistryKey.unlisten(client());
    CButton::uninit();
}

CAppData& CQuickPresetSelector::store() const
{
    if (mGlobalData)
        return CAppDataGlobal::global();
    return CAppDataLocal::global();
}

CAudioInterfaceClient* CQuickPresetSelector::client()
{
    return mClient.resolve();
}

// ---- the list --------------------------------------------------------------------------------

void CQuickPresetSelector::getListItems(int32_t listId, CStringArray& titles)
{
    // This class has the one list, number 0; for another number the caller's array is left as it
    // was.
    if (listId != 0)
        return;
    for (int32_t i = 0; i < mPresetTitles.count(); ++i)
        titles.add(mPresetTitles[i]);
    if (mUserPresetTitles.isEmpty())
        return;
    // The separator takes up a position only when user presets follow it. With 3 presets and 2
    // user presets the items are 0 to 2, the separator at 3, and the user presets at 4 and 5;
    // getItemAttributes depends on this layout.
    titles.add(CValueListItems::separatorItem());
    for (int32_t i = 0; i < mUserPresetTitles.count(); ++i)
        titles.add(mUserPresetTitles[i]);
}

CErrorList* CQuickPresetSelector::getItemAttributes(int32_t listId, int32_t index,
                                                    CMap<CString, CString>& attributes)
{
    // Clearing first means that an unknown list or a negative index gives an empty map rather than
    // the attributes of an earlier item.
    attributes.clear();
    if (listId != 0 || index < 0)
        return nullptr;
    const int32_t presets = mPresetTitles.count();
    const bool user = index >= presets;
    // The separator takes one position.
    attributes.findOrInsert(CString("selected-list"))->value = CString(user ? kUserPresetList : kPresetList);
    // With 3 presets, item 4 becomes user index 4 - 3 - 1 = 0. The separator itself, item 3,
    // becomes -1, which onPopupResult turns away. There is no upper check here, since
    // onPopupResult compares the index with the bank's size.
    attributes.findOrInsert(CString("selected-index"))->value = CString::fromInt(user ? index - presets - 1 : index);
    return nullptr;
}

// Reads one bank list from the store and rebuilds its titles from the first bank, one for each
// preset and in the same order. That order matters, because a title's position is later used as
// the preset's index in the bank.
CErrorList* CQuickPresetSelector::loadBanks(const CString& name, CPresetBankList& banks, CStringArray& titles,
                                            bool reload)
{
    bool found = false;
    CErrorList* error = banks.load(store(), name, reload, found);
    // A missing item or an empty bank list is not an error: the result is then null and the titles
    // stay as they were. Past this point bank 0 is known to exist.
    if (error || !found || banks.isEmpty())
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    titles.clear();
    const CAudioPresetBank& bank = *banks.bank(0);
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        CString registryId;
        CString title;
        // Preset names hold a registry id and a title with a colon between them, and only the
        // title is listed. It can then be compared with the title parameter's text.
        splitNameAtColon(bank.preset(i)->name(), registryId, title);
        titles.add(title);
    }
    clearItemStates();
    // The same text may now sit at another position or be gone, so the marked item is worked out
    // again before the list is announced as updated.
    if (CErrorList* error = updateSelectedItem())
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    CVariantMap arguments;
    return framedBy<kQuickPresetSource>(
        runEventBridged(CString(CDynListObject::kDynamicListUpdated), arguments, false), this, __LINE__);
}

CErrorList* CQuickPresetSelector::onSharedBanksUpdate()
{
    // Each load has its error printed on its own, so a failure in the first list does not keep the
    // second from being refreshed.
    CErrorList::printAndRelease(loadBanks(mStoreName, mBanks, mPresetTitles, false));
    CErrorList::printAndRelease(loadBanks(mUserStoreName, mUserBanks, mUserPresetTitles, false));
    return nullptr;
}

// ---- the registry ------------------------------------------------------------------------------

void CQuickPresetSelector::onListenRegistry() {}

void CQuickPresetSelector::onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray&,
                                            int32_t)
{
    // Factory updates and empty ids are passed over, so the last usable id stays.
    // onPerformLoadPreset compares a file's id with it, and skips that test as long as none has
    // arrived.
    if (!isFactory && !registryId.isEmpty())
        mRegistryId = registryId;
}

// ---- the title -------------------------------------------------------------------------------

CUIParam* CQuickPresetSelector::titleParam()
{
    // The parameter is looked up on each call and not kept, so callers get null once the handler
    // is inactive or the registration is gone. They must test for it every time.
    if (!isRegistrationMode() || !CUIParamUpdateHandler::isActive())
        return nullptr;
    const RegistrationMap::Node* node = registrations().find(mTitleParamId);
    return node ? node->value.param : nullptr;
}

CString CQuickPresetSelector::titleText(CUIParam* param)
{
    CString text;
    param->getValueText(0, text, 0, -1, 0);
    return text;
}

// The parameter's text wins over the forced title unless the filter matches that text. With the
// forced title "Theme" and the filter "Dark*", the text "Dark Blue" is shown as "Theme", while
// "Light" stays "Light". Without a parameter the forced title is used as it is, even when empty.
CErrorList* CQuickPresetSelector::updateTitle()
{
    const CString forced = getAttrString("forced-title");
    CString title = forced;
    if (CUIParam* param = titleParam()) {
        title = titleText(param);
        if (!forced.isEmpty() && title.matchWildcard(getAttrString("forced-title-filter")))
            title = forced;
    }
    if (CErrorList* error = setAttribute(CString("title"), title, true))
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    return updateSelectedItem();
}

// The comparison uses the parameter's own text and not the "title" attribute, so a forced title
// does not hide which preset is in effect.
CErrorList* CQuickPresetSelector::updateSelectedItem()
{
    int32_t selected = -1;
    if (CUIParam* param = titleParam()) {
        const CString current = titleText(param);
        CStringArray items;
        getListItems(0, items);
        // The loop ends at the first match, so of two presets with the same title the earlier one
        // is marked. Positions count the separator, as the popup does.
        for (int32_t i = 0; i < items.count() && selected < 0; ++i)
            if (items[i] == current)
                selected = i;
    }
    // The attribute is written only when it changes. The default of -1 makes an attribute that was
    // not set yet equal to "no item", so nothing is written in that case either.
    if (getAttrInt("selected-item", -1) == selected)
        return nullptr;
    return framedBy<kQuickPresetSource>(setAttrChecked(CString("selected-item"), selected, true), this, __LINE__);
}

CErrorList* CQuickPresetSelector::onForcedTitle(CVariant&)
{
    return updateTitle();
}

CErrorList* CQuickPresetSelector::onForcedTitleFilter(CVariant&)
{
    return updateTitle();
}

CErrorList* CQuickPresetSelector::onUIParamIdUpdate(const CUIParamUpdateRecord& record)
{
    if (CErrorList* error = CButton::onUIParamIdUpdate(record))
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    // Updates of other parameters that the button follows stop here, after the base class has
    // handled them.
    if (record.id != mTitleParamId)
        return nullptr;
    return updateTitle();
}

// ---- choosing ------------------------------------------------------------------------------

CErrorList* CQuickPresetSelector::onPopupResult(CVariantMap& arguments)
{
    if (CErrorList* error = CButton::onPopupResult(arguments))
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    CUIParam* param = titleParam();
    if (!param)
        return ZEK_ERROR("@zekstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    const bool user = arguments.getString("selected-list") == CString(kUserPresetList);
    const CPresetBankList& banks = user ? mUserBanks : mBanks;
    // Not listening, or having no banks, ends the choice quietly, while a missing title parameter
    // above is an error. The emptiness test also has to come before bank 0 is read.
    if (!mRegistryKey.isListening() || banks.isEmpty())
        return nullptr;
    const int32_t index = arguments.getInt("selected-index", -1);
    const CAudioPresetBank& bank = *banks.bank(0);
    // The index comes from the event's arguments and is checked against the bank itself, not the
    // titles. This turns away the separator's -1, an absent argument, and a position left over
    // from a longer list.
    if (index < 0 || index >= bank.presetCount())
        return nullptr;
    int32_t group = param->group();
    // The group is the title parameter's own unless its bridge reports a single group. The bridge
    // is tested first because the later conditions use it, and updateActivity has to succeed
    // before isSingleGroup is asked.
    if (param->bridge() && param->updateActivity() && param->bridge()->isSingleGroup())
        group = -1;
    if (CAudioInterfaceClient* interfaceClient = client())
        interfaceClient->activatePreset(mRegistryKey.value(), *bank.preset(index), group);
    return nullptr;
}

CErrorList* CQuickPresetSelector::stepSelectedItem(int32_t step, bool combine)
{
    // The two lists are joined without the separator, so positions here differ from those of the
    // popup: with 3 presets the first user preset is 3, not 4.
    CStringArray all;
    for (int32_t i = 0; i < mPresetTitles.count(); ++i)
        all.add(mPresetTitles[i]);
    for (int32_t i = 0; i < mUserPresetTitles.count(); ++i)
        all.add(mUserPresetTitles[i]);
    CUIParam* param = titleParam();
    if (!param)
        return ZEK_ERROR("@zekstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    if (all.isEmpty())
        return nullptr;
    const CString current = titleText(param);
    // The last position is kept while its title is still the current one, and this lets stepping
    // pass equal titles. With A, B, B, C and the last position 2, the text B still fits and the
    // next step reaches C; a fresh search would find position 1 and lead back to 2 each time.
    // Otherwise the text is searched for, and position 0 is the start if it is not found.
    if (mLastStepIndex < 0 || mLastStepIndex >= all.count() || all[mLastStepIndex] != current) {
        mLastStepIndex = 0;
        for (int32_t i = 0; i < all.count(); ++i) {
            if (all[i] == current) {
                mLastStepIndex = i;
                break;
            }
        }
    }
    // Stepping past an end goes to the other end whatever the size of the step. With 5 titles, 4 +
    // 1 gives 0 and 0 - 1 gives 4, but 3 + 3 also gives 0, not 1.
    int32_t position = mLastStepIndex + step;
    if (position < 0)
        position = all.count() - 1;
    else if (position >= all.count())
        position = 0;
    mLastStepIndex = position;
    const int32_t presets = mPresetTitles.count();
    const bool user = position >= presets;
    CVariantMap arguments;
    arguments.get("index")->value.setInt(position);
    arguments.get("combine-changes")->value.setInt(combine ? 1 : 0);
    arguments.get("selected-list")->value.setFromString(CString(user ? kUserPresetList : kPresetList));
    // No 1 is taken off for a separator here, unlike in getItemAttributes: with 3 presets,
    // position 3 gives user index 0.
    arguments.get("selected-index")->value.setInt(user ? position - presets : position);
    return framedBy<kQuickPresetSource>(runEvent(CString(kPopupResult), arguments), this, __LINE__);
}

// ---- files ------------------------------------------------------------------------------------

CErrorList* CQuickPresetSelector::runFileDialog(int32_t mode, const char* resultEvent)
{
    CString proposedName;
    if (mode == CFileDialogParams::kModeSave) {
        // Without a title parameter the dialog still opens, only with an empty proposed name.
        if (CUIParam* param = titleParam())
            proposedName = titleText(param);
    }
    const CFileDialogParams params = CPresetFiles::fileDialogParams(
        mode, getAttrString("preset-file-ext"), getAttrString("preset-file-descr"), CString(resultEvent),
        getAttrString("preset-file-defpath"), proposedName);
    return framedBy<kQuickPresetSource>(CFileDialog::run(this, params), this, __LINE__);
}

CErrorList* CQuickPresetSelector::onLoadPreset()
{
    return runFileDialog(CFileDialogParams::kModeOpen, kLoadResultEvent);
}

CErrorList* CQuickPresetSelector::onSavePreset()
{
    return runFileDialog(CFileDialogParams::kModeSave, kSaveResultEvent);
}

// Builds one line from up to three parts, such as "Error loading preset: reason // full name". An
// empty reason or an empty object name leaves out its part together with the mark before it.
void CQuickPresetSelector::printLoadError(const CString& reason)
{
    CString line(kLoadErrorLine);
    if (!reason.isEmpty())
        line.append(CString(": ") + reason);
    const CString& name = getFullName();
    if (!name.isEmpty())
        line.append(CString(" // ") + name);
    CConsole::printLine(line.toUTF8().c_str(), true);
}

CErrorList* CQuickPresetSelector::onPerformLoadPreset(CVariantMap& arguments)
{
    if (CFileDialog::showUnavailable(*this, arguments))
        return nullptr;
    const CString fileName = arguments.getString("filename");
    if (fileName.isEmpty())
        return nullptr;
    CAudioPreset preset;
    // Path and file name are joined as they are, so "path" has to end with its own separator. The
    // preset is read into a local object, so a file that fails to load changes nothing.
    if (CErrorList* error = preset.loadResource(arguments.getString("path") + fileName))
        return framedBy<kQuickPresetSource>(error, this, __LINE__);
    // A file keeps its maker's registry id before the colon: a scheme of another registry
    // is refused here with its reason rather than by the audio side without one.
    CString registryId;
    CString title;
    splitNameAtColon(preset.name(), registryId, title);
    if (!mRegistryId.isEmpty() && registryId != mRegistryId) {
        printLoadError(CString("the file belongs to '") + registryId + "', not to '" + mRegistryId + "'");
        return nullptr;
    }
    CAudioInterfaceClient* interfaceClient = client();
    // The conditions are tested from left to right, so activatePreset is called only with a client
    // and a listening key. Whichever of them fails, the same line without a reason is printed and
    // the event itself ends without an error.
    if (!interfaceClient || !mRegistryKey.isListening() ||
        !interfaceClient->activatePreset(mRegistryKey.value(), preset, -1))
        printLoadError(CString());
    return nullptr;
}

CErrorList* CQuickPresetSelector::onPerformSavePreset(CVariantMap& arguments)
{
    if (CFileDialog::showUnavailable(*this, arguments))
        return nullptr;
    const CString fileName = arguments.getString("filename");
    if (fileName.isEmpty())
        return nullptr;
    // Without the registry no answer comes: a tag kept then would wait for ever.
    CAudioInterfaceClient* interfaceClient = client();
    if (!interfaceClient || !mRegistryKey.isListening())
        return ZEK_ERROR("@zekstr_CQuickPresetSelector_onPerformSavePreset_NoRegistry No preset registry to save '%1' from.",
                         fileName);
    const int32_t tag = mNextTag++;
    // The path is stored under its tag before the request goes out, so an answer that came during
    // the call would already find it. Tags count upwards from 1, which lets several saves wait at
    // once without mixing up their files.
    mSaveRequests.findOrInsert(tag)->value = arguments.getString("path") + fileName;
    interfaceClient->requestPreset(mRegistryKey.value(), tag, false, -1, -1);
    return nullptr;
}

CErrorList* CQuickPresetSelector::onPresetData(int32_t tag, const CAudioPreset& preset)
{
    const CMap<int32_t, CString>::Node* request = mSaveRequests.find(tag);
    // A tag that this selector did not give out, or has already answered, is ignored without an
    // error.
    if (!request)
        return nullptr;
    // The request is answered whether the write succeeds or not.
    const CString path = request->value;
    // The path was copied above because removing the entry ends the life of the node that request
    // points to. After this line request must not be used.
    mSaveRequests.remove(tag);
    if (!CPresetFiles::savePresetFile(path, preset))
        return ZEK_ERROR("@zekstr_CQuickPresetSelector_onPresetData_WriteError File '%1' cannot be written.", path);
    return nullptr;
}

} // namespace zek
