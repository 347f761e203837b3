// CAudioParamRegistry: configuration, tear-down, the binding of parameters and the
// listener on the preset-name parameter.

#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/StreamFields.h"

#include <algorithm>
#include <utility>

namespace zek {

namespace {

constexpr uint32_t kListItemType = CAppData::typeCode("alst");
constexpr uint32_t kPresetItemType = CAppData::typeCode("aprs");

// A reader over a whole data buffer.
CMemoryReader readerOver(const CDataBuffer& bytes)
{
    // The reader takes a signed length, so larger sizes are clamped: 3,000,000,000 bytes would
    // turn negative in the cast, but become 2,147,483,647.
    return CMemoryReader(bytes.data(), int32_t(std::min<uint32_t>(bytes.size(), INT32_MAX)));
}

} // namespace

CObject* CAudioParamRegistry::create()
{
    return new CAudioParamRegistry();
}

CAudioParamRegistry::CAudioParamRegistry() : mNameListener(this) {}

CAudioParamRegistry::~CAudioParamRegistry()
{
    // Done whether or not uninit ran, and before the histories go, so that the listener is
    // detached while the registry's members still exist.
    mNameListener.setNotifier(nullptr);
    for (CAudioParamUndoHistory* history : mProgramHistories)
        delete history;
    mProgramHistories.clear();
}

// ---- configuration ---------------------------------------------------------------------------

CErrorList* CAudioParamRegistry::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mHierarchyPrefix = getAttrString("hierarchy") + ".";
    if (CErrorList* error = parseRemappings())
        return error;
    mMaster = getAttrBool("is-master");
    mEnumerated = getAttrBool("is-enumerated");
    mElementEnumerated = getAttrBool("is-element-enum");
    mId = getAttrString("id");
    mGlobalStorable = getAttrBool("is-global-param-storable");
    mDefaultPresetLoaded = false;
    // Must come before the parameter lookups below, which go through mCollector.
    if (CErrorList* error = findObjectByAttr(mCollector, "param-collector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mPresetNaming = getAttrString("preset-naming");

    platform::CRecursiveMutexGuard guard(mMutex);
    mCurrentIndex = 0;
    // Another kind of object, or none, means no undo steps: not an error.
    const CString& undoPath = getAttrString("param-undo");
    mUndo = undoPath.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObject(undoPath));
    const CString& nameParam = getAttrString("preset-name-param");
    mPresetNameParam = nameParam.isEmpty() ? nullptr : mCollector->getParam(nameParam);
    const CString& groupNames = getAttrString("group-names-param");
    mGroupNamesParam = groupNames.isEmpty() ? nullptr : mCollector->getParam(groupNames);

    // The master flag wins when both are set: such a registry builds its factory and session banks
    // and never reads a stored enumerated bank. With neither flag it gets no bank here.
    if (mMaster) {
        buildMasterBanks();
    } else if (mEnumerated) {
        if (CErrorList* error = readEnumeratedBank())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

// Reads space-separated pairs into mRemappings, in the order written: "a=b c=d" gives the records
// {a, b} and {c, d}. A piece that does not split into exactly two names, such as "a" or "a=b=c",
// fails init with the whole attribute text in the message; an attribute without pieces leaves the
// list as it is.
CErrorList* CAudioParamRegistry::parseRemappings()
{
    const CString& text = getAttrString("def-name-remap");
    CStringArray pieces;
    text.split(pieces, ' ', true, true);
    CStringArray names;
    for (int32_t i = 0; i < pieces.count(); ++i) {
        pieces[i].split(names, '=', true, true);
        if (names.count() != 2)
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.",
                                    text);
        // Init runs once: the list grows by one record at a time.
        auto grown = std::make_unique<CAudioParamDefPrefix[]>(size_t(mRemappingCount) + 1);
        for (int32_t k = 0; k < mRemappingCount; ++k)
            grown[size_t(k)] = mRemappings[size_t(k)];
        grown[size_t(mRemappingCount)] = CAudioParamDefPrefix{names[0], names[1]};
        mRemappings = std::move(grown);
        ++mRemappingCount;
    }
    return nullptr;
}

CErrorList* CAudioParamRegistry::readEnumeratedBank()
{
    const CString& storeName = getAttrString("store-name");
    if (storeName.isEmpty())
        return nullptr;
    // A leading slash selects the global store and is not part of the item's name: "/Banks" reads
    // "Banks" from the global store, "Banks" reads it from the local one.
    const bool global = storeName.charAt(0) == '/';
    CAppData& store = global ? static_cast<CAppData&>(CAppDataGlobal::global())
                             : static_cast<CAppData&>(CAppDataLocal::global());
    CDataBuffer bytes;
    store.readData(global ? storeName.mid(1) : storeName, bytes, kListItemType, false);
    if (bytes.size() == 0)
        return nullptr;
    // The item starts with a count, followed by the bank itself. The same reader serves both, so
    // the count has to be read first even though it only decides whether there is a bank to load.
    // A missing item or a count below 1 is no error and leaves the registry without a bank.
    CMemoryReader reader = readerOver(bytes);
    int32_t count = 0;
    if (CErrorList* error = readInt32(reader, count))
        return ZEK_PASS_ON(error);
    if (count < 1)
        return nullptr;
    // Loaded into a local bank and moved to the member only on success, so a failed load never
    // leaves a half-read bank behind.
    auto bank = std::make_unique<CAudioPresetBank>();
    if (CErrorList* error = bank->load(reader))
        return ZEK_PASS_ON(error);
    mEnumeratedBank = std::move(bank);
    return nullptr;
}

void CAudioParamRegistry::buildMasterBanks()
{
    mFactoryBank = std::make_unique<CAudioPresetBank>();
    mSessionBank = std::make_unique<CAudioPresetBank>();
    const CString& file = getAttrString("file");
    if (!file.isEmpty()) {
        if (CErrorList* error = mFactoryBank->loadResource(file)) {
            // No factory bank is not an error: the programs start from one empty preset.
            CErrorList::release(error);
            // Drops whatever the failed load may have read before it stopped.
            mFactoryBank->setPresetCount(0);
        } else {
            mSessionBank->assign(*mFactoryBank);
        }
    }
    mFactoryBank->setName("Factory ROM");
    mSessionBank->setName("Session Bank");
    // Guarantees at least one program, which the use of preset(0) below relies on. With the id
    // "Main" the added preset is named "Main:Default".
    if (mSessionBank->presetCount() == 0)
        mSessionBank->addPreset()->setName(mId + ":Default");
    // Has to follow the last change to the preset count, so that each program has its history
    // slot.
    resizeProgramHistories();

    CDataBuffer bytes;
    CAppDataLocal::global().readData("default-preset", bytes, kPresetItemType, false);
    if (bytes.size() == 0)
        return;
    // Read into a separate preset first: a load that fails halfway must not touch the session
    // bank's first program.
    CAudioPreset stored;
    CMemoryReader reader = readerOver(bytes);
    if (CErrorList* error = stored.load(reader)) {
        // The first program stays as the factory bank gave it.
        CErrorList::release(error);
        return;
    }
    CAudioPreset* first = mSessionBank->preset(0);
    first->setName(stored.name());
    first->copyEntries(stored);
    mDefaultPresetLoaded = true;
}

// Keeps one slot per session preset, at the same index. Shrinking from 5 to 3 deletes the
// histories at 4 and 3, from the end, so the remaining ones keep their programs; growing adds null
// slots, meaning no history yet. Without a session bank every slot goes.
void CAudioParamRegistry::resizeProgramHistories()
{
    const int32_t count = mSessionBank ? mSessionBank->presetCount() : 0;
    while (mProgramHistories.count() > count) {
        delete mProgramHistories[mProgramHistories.count() - 1];
        mProgramHistories.removeAt(mProgramHistories.count() - 1);
    }
    while (mProgramHistories.count() < count)
        mProgramHistories.add(nullptr);
}

void CAudioParamRegistry::freeProgramHistory(int32_t index)
{
    // The slot itself stays, as null, so later programs keep their indexes. An already empty slot
    // is fine, but index must be within the array.
    delete mProgramHistories[index];
    mProgramHistories[index] = nullptr;
}

CErrorList* CAudioParamRegistry::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (mPresetNameParam)
        mNameListener.setNotifier(mCollector, int64_t(reinterpret_cast<intptr_t>(mPresetNameParam)));
    mCollector->addRegistry(this);
    return nullptr;
}

void CAudioParamRegistry::uninit()
{
    // The same condition under which bindParam put this registry on a parameter's list. The
    // pending binds are flushed first because those parameters are already on the list at that
    // point, though not yet in mBound; skipping them would leave them pointing at a registry that
    // is going away.
    if (mPresetNameParam && !mEnumerated && !mMaster) {
        platform::CRecursiveMutexGuard guard(mBindMutex);
        flushPendingBinds();
        for (auto* node = mBound.first(); node; node = mBound.next(node)) {
            if (node->value != mPresetNameParam)
                node->value->removeFromRegistryList(this);
        }
    }
    if (mPresetNameParam)
        mNameListener.setNotifier(nullptr);
    if (mCollector)
        mCollector->removeRegistry(this);
    CObject::uninit();
}

// ---- binding ---------------------------------------------------------------------------------

bool CAudioParamRegistry::bindParam(const CString& fullName, CAudioParam* param)
{
    // A name equal to the prefix is refused too, since its key would be empty. With the prefix
    // "Synth." the name "Synth.Gain" is accepted and later stored under "Gain".
    if (!param || fullName.length() <= mHierarchyPrefix.length() ||
        !CAudioParam::nameBeginsWith(fullName, mHierarchyPrefix))
        return false;
    // Only the pending list is locked here. Binding does not touch mBound or wait for mBindMutex;
    // the map is brought up to date by the next lookup, count or uninit.
    platform::CRecursiveMutexGuard guard(mPendingMutex);
    if (!mPending)
        mPending = std::make_unique<CArray<CPendingBind>>();
    mPending->add(CPendingBind{param, param->name() ? param->name() : &fullName});
    // A client's edit of the parameter shows "User" as this registry's preset name.
    if (mPresetNameParam && !mEnumerated && !mMaster && param != mPresetNameParam)
        param->addToRegistryList(this);
    return true;
}

// Moves the queued binds into mBound; the caller holds mBindMutex, which guards the map. The
// pending mutex is held just long enough to take the whole list away, so binds arriving during the
// inserts start a new list for the next flush.
void CAudioParamRegistry::flushPendingBinds()
{
    std::unique_ptr<CArray<CPendingBind>> pending;
    {
        platform::CRecursiveMutexGuard guard(mPendingMutex);
        pending = std::move(mPending);
    }
    if (!pending)
        return;
    // Runs from newest to oldest, so when one batch holds the same key twice the bind made first
    // is written last and stays.
    for (int32_t i = pending->count(); i-- > 0;) {
        const CPendingBind& bind = (*pending)[i];
        mBound.findOrInsert(keyOf(*bind.fullName))->value = bind.param;
    }
}

CString CAudioParamRegistry::keyOf(const CString& fullName) const
{
    return fullName.mid(mHierarchyPrefix.length());
}

// The key is the name without the hierarchy prefix. Flushing before the search makes a parameter
// visible as soon as its bindParam has returned.
CAudioParam* CAudioParamRegistry::findBoundParam(const CString& key)
{
    platform::CRecursiveMutexGuard guard(mBindMutex);
    flushPendingBinds();
    const auto* node = mBound.find(key);
    return node ? node->value : nullptr;
}

int32_t CAudioParamRegistry::boundParamCount()
{
    platform::CRecursiveMutexGuard guard(mBindMutex);
    flushPendingBinds();
    return mBound.count();
}

// ---- the name listener -----------------------------------------------------------------------

void CAudioParamRegistryNameListener::update(const CUpdateRecord* record)
{
    // Inside the name parameter's lock and the collector's notifier: renaming takes the
    // registry mutex, which registry operations take before parameter locks, so it
    // waits for the outermost release.
    const auto* change = static_cast<const CAudioParamUpdate*>(record);
    CAudioParamRegistry* registry = owner();
    // Changes sent by the registry itself are skipped, or its own writes to the name parameter
    // would come back as renames. Other groups are skipped because the rename reads group 0 only.
    if (!change || !change->change || change->sender == registry || change->change->group != 0 ||
        !registry->isMaster())
        return;
    // Several name changes before the delivery queue one update. Its index and value carry
    // nothing: the rename reads the parameter's text when it runs, so it sees the latest name.
    if (!mRenamePending.exchange(true))
        registry->collector()->queueUpdate(this, 0, 0.0);
}

void CAudioParamRegistryNameListener::onDeferredUpdate(uint32_t, double)
{
    // Cleared before the rename reads the name: a change arriving during the rename then queues
    // another update instead of being lost.
    mRenamePending.store(false);
    owner()->renameFromNameParam();
}

void CAudioParamRegistry::renameFromNameParam()
{
    if (!mPresetNameParam)
        return;
    // Preset names carry the registry id in front: the id "Main" and the text "Pad" give
    // "Main:Pad".
    const CString fullName = mId + ":" + mPresetNameParam->getStringValue(0, 0);
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    renameCurrentPreset(fullName, false, true, false, this, nullptr, 0);
    hold.release();
}

} // namespace zek
