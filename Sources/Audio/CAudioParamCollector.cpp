// CAudioParamCollector: the parameter records of an instance, the state behind their lock,
// the audio change list and the process user pool.

#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "Core/SpinLockObtain.h"

#include <new>

namespace zek {

// Creates parameter records by name on first request, offers them to registries once activated,
// and carries their changes onward. Changes for the audio side are queued as copies under the
// environment's lock, taken as a whole list and applied in order. Listener updates gather in a
// batch that flushUpdates delivers when the last hold ends; CSharedParam relies on that batch to
// keep a parameter and a stored data item in step. Records and registries are guarded by mMutex,
// hold counts and the batch by mSpinLock, the process users by mUserPoolLock. init has to find
// mEnv before changes can be queued.
CObject* CAudioParamCollector::create()
{
    return new CAudioParamCollector();
}

CAudioParamCollector::CAudioParamCollector() = default;

CAudioParamCollector::~CAudioParamCollector()
{
    // Shared parameters go first, because their destructors detach from this collector and from
    // their stores, and they point to records that mRecords.clear() destroys further down.
    for (int32_t i = mSharedParams.count(); i-- > 0;)
        delete mSharedParams[i];
    mSharedParams.clear();
    mRemappings.clear();
    delete mBatch;
    mBatch = nullptr;
    // Chunks are raw blocks filled by placement new, so they are returned to the allocator whole.
    // Users still handed out become invalid here.
    for (CAudioParamProcessUser* chunk : mUserChunks)
        CZekMemAllocator::free(chunk);
    mUserChunks.clear();
    mFreeUsers = nullptr;
    mRegistries.clear();
    mRegistriesByKey.clear();
    mRecords.clear();
    delete mAudioList;
    mAudioList = nullptr;
}

CErrorList* CAudioParamCollector::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectByAttr(mEnv, "env", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mActive = false;
    platform::CSpinLockGuard guard(mSpinLock);
    mRegistryLockCount = 0;
    return nullptr;
}

// ---- records ---------------------------------------------------------------------------------

CAudioParam* CAudioParamCollector::getParam(const CString& name)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    auto* node = mRecords.findOrInsert(name);
    CAudioParam& record = node->value;
    // A record without a collector was inserted just now, so adoption and the offer to registries
    // happen once per name. Before activation the offer is skipped; activate() makes it up for the
    // records that exist by then.
    if (!record.collector()) {
        record.adopt(this, &node->key);
        if (mActive)
            offerToRegistries(node->key, &record);
    }
    // Points into the map node, and queued changes and shared parameters keep such pointers, so a
    // record has to stay at its address while they exist.
    return &record;
}

// Two passes: the first enumerated registry whose bindParam returns true ends the search; if none
// does, the record is offered to every registry that is not enumerated, whatever those return.
// Both callers hold mMutex.
void CAudioParamCollector::offerToRegistries(const CString& name, CAudioParam* record)
{
    // An enumerated registry claims its parameters alone.
    for (CAudioParamRegistry* registry : mRegistries) {
        if (registry->isEnumerated() && registry->bindParam(name, record))
            return;
    }
    for (CAudioParamRegistry* registry : mRegistries) {
        if (!registry->isEnumerated())
            registry->bindParam(name, record);
    }
}

// ---- registries ---------------------------------------------------------------------------------

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry)
{
    if (!registry)
        return;
    platform::CRecursiveMutexGuard guard(mMutex);
    // Registries are grouped by the length of their hierarchy prefix, and the flat list is rebuilt
    // from those groups. Records that already exist are not offered to the new registry here.
    mRegistriesByKey.findOrInsert(registry->hierarchyPrefix().length())->value.add(registry);
    rebuildRegistries();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry)
{
    if (!registry)
        return;
    platform::CRecursiveMutexGuard guard(mMutex);
    // The group is looked up by the prefix length as it is now, so the length must not change
    // between adding and removing; otherwise the registry is not found and stays listed.
    auto* node = mRegistriesByKey.find(registry->hierarchyPrefix().length());
    if (!node)
        return;
    const int32_t index = node->value.find(registry);
    if (index < 0)
        return;
    node->value.removeAt(index);
    rebuildRegistries();
}

// Flattens the groups into mRegistries, the order in which offerToRegistries asks them. The caller
// holds mMutex.
void CAudioParamCollector::rebuildRegistries()
{
    mRegistries.clear();
    for (auto* node = mRegistriesByKey.first(); node; node = mRegistriesByKey.next(node)) {
        for (CAudioParamRegistry* registry : node->value)
            mRegistries.add(registry);
    }
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CString& name)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    for (CAudioParamRegistry* registry : mRegistries) {
        if (registry->getFullName() == name)
            return registry;
    }
    return nullptr;
}

void CAudioParamCollector::getRegistries(CArray<CAudioParamRegistry*>& out)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    // Hands out a copy of the list, so the caller can walk it without the mutex; the registries
    // themselves are not kept alive by it.
    out = mRegistries;
}

void CAudioParamCollector::activate()
{
    CArray<CAudioParamRegistry*> registries;
    {
        platform::CRecursiveMutexGuard guard(mMutex);
        if (mActive)
            return;
        // Set before the walk and under the same mutex hold, so a record is either offered by this
        // loop or, if created later, by getParam. A second call returns above and activates no
        // preset again.
        mActive = true;
        for (auto* node = mRecords.first(); node; node = mRecords.next(node))
            offerToRegistries(node->key, &node->value);
        registries = mRegistries;
    }
    // Presets are activated from the copy after the mutex is released, so this work does not run
    // under the collector's lock. The registries must outlive the loop.
    for (CAudioParamRegistry* registry : registries)
        registry->activateInitialPreset();
}

CAudioParam* CAudioParamCollector::findParam(const CString& name)
{
    // A chain without a loop has at most as many steps as there are remappings.
    const CString* current = &name;
    const int32_t maxSteps = mRemappings.count();
    // Follows replacements until a name has none or maps to itself. With A to B and B to A,
    // maxSteps is 2: step 0 reaches B, step 1 returns to A, and step 2 finds yet another
    // replacement, so the loop is reported and A is used. A single A to B ends at step 1, where B
    // has no entry.
    for (int32_t steps = 0;; ++steps) {
        const auto* node = mRemappings.find(*current);
        if (!node || node->value.replacement == *current)
            break;
        if (steps == maxSteps) {
            const CString line = CString("Parameter name remapping loops: '") + name + "' stops at '" + *current + "'.";
            CConsole::printLine(line.toUTF8().c_str(), true);
            break;
        }
        current = &node->value.replacement;
    }
    return getParam(*current);
}

bool CAudioParamCollector::isRemapped(const CString& name) const
{
    const auto* node = mRemappings.find(name);
    // A name mapped to itself counts as not remapped, matching the stop condition in findParam.
    return node && !(node->value.replacement == name);
}

void CAudioParamCollector::addRemapping(const CString& name, const CString& replacement)
{
    // Adding a name again overwrites its replacement and raises the use count. Releasing one of
    // the uses does not bring the earlier replacement back.
    CRemapping& entry = mRemappings.findOrInsert(name)->value;
    entry.replacement = replacement;
    ++entry.useCount;
}

void CAudioParamCollector::releaseRemapping(const CString& name)
{
    auto* node = mRemappings.find(name);
    if (!node)
        return;
    // The last use removes the entry. After two adds, the first release lowers the count from 2 to
    // 1 and the second removes the name.
    if (node->value.useCount <= 1)
        mRemappings.remove(name);
    else
        --node->value.useCount;
}

int32_t CAudioParamCollector::recordCount()
{
    platform::CRecursiveMutexGuard guard(mMutex);
    return mRecords.count();
}

int32_t CAudioParamCollector::userCapacity()
{
    platform::CSpinLockGuard guard(mUserPoolLock);
    return mUserCapacity;
}

// ---- the audio side of changes -----------------------------------------------------------------

void CAudioParamCollector::queueAudioChange(CAudioParam* param, const CAudioParamChange& change, bool direct)
{
    // A direct change is applied on the calling thread at once and does not pass through the list,
    // so it overtakes changes still queued there.
    if (direct) {
        param->applyToProcessValues(change);
        return;
    }
    // Everything that allocates happens outside the environment's spin lock, which the
    // audio thread takes at every block.
    CAudioParamQueuedChange* copy = new CAudioParamQueuedChange(param, change);
    // Returns with the environment's lock held, and supplies a list if the last one was taken and
    // mAudioList is null. The unlock below belongs to this call.
    CAudioParamChangeList& list = lockAndObtain(mEnv->lock, mAudioList);
    // Merging walks the list: only while the host does not process, when the list is
    // not taken at every block and would otherwise grow with every change.
    const bool merged = !mEnv->active && mergeIntoList(copy);
    if (!merged)
        list.append(copy);
    mEnv->lock.unlock();
    // A merged copy has passed its values to the queued change and is no longer needed; it is
    // deleted after the unlock to keep the lock short. An unmerged copy now belongs to the list.
    if (merged)
        delete copy;
}

// Needs the environment's lock held and mAudioList set. Returns true if an already queued change
// took over the values, and false if the caller must append the copy.
bool CAudioParamCollector::mergeIntoList(CAudioParamQueuedChange* copy) noexcept
{
    const CAudioParamChange& change = copy->change();
    if (change.group == CAudioParamChange::kLayoutGroup)
        return false;
    // The last change of the same parameter and group after the parameter's last layout
    // record: nothing may merge across a layout record.
    CAudioParamQueuedChange* candidate = nullptr;
    // Walks from oldest to newest, so the candidate ends up as the latest match. For a queue of P
    // group 0, P layout, P group 0, the layout record drops the first match and the third entry is
    // chosen; without that last entry there is no candidate.
    for (CAudioParamQueuedChange* queued = mAudioList->first(); queued; queued = queued->next) {
        if (queued->param() != copy->param())
            continue;
        if (queued->change().group == CAudioParamChange::kLayoutGroup)
            candidate = nullptr;
        else if (queued->change().group == change.group)
            candidate = queued;
    }
    return candidate && candidate->merge(change);
}

// Joins a prepared list to the queue. If no queue exists, the list itself is adopted and the
// caller's pointer becomes null; otherwise the caller still holds the list object afterwards and
// remains responsible for it.
void CAudioParamCollector::postAudioChanges(CAudioParamChangeList*& list)
{
    if (!list)
        return;
    if (!list->isEmpty())
        list->markWholeChanges();
    // Declared before the lock is taken and destroyed when the function returns, so the changes
    // merged away are not disposed of while the lock is held.
    CAudioParamChangeList discarded;
    mEnv->lock.lock();
    // The whole-changes mark is carried over to the existing queue before the lists are joined. An
    // adopted list brings its own mark along.
    if (list->holdsWholeChanges() && mAudioList)
        mAudioList->markWholeChanges();
    if (!mAudioList) {
        mAudioList = list;
        list = nullptr;
    } else if (mEnv->active) {
        mAudioList->appendAll(*list);
    } else {
        // The last queued change per parameter and group, as merging into the list would
        // find it; a layout record forgets its parameter's.
        CMap<CAudioParam*, CMap<int32_t, CAudioParamQueuedChange*>> last;
        // One walk notes the latest change per parameter and group, so the incoming changes need
        // not search the queue again one by one.
        for (CAudioParamQueuedChange* queued = mAudioList->first(); queued; queued = queued->next) {
            auto& groups = last.findOrInsert(queued->param())->value;
            if (queued->change().group == CAudioParamChange::kLayoutGroup)
                groups.clear();
            else
                groups.findOrInsert(queued->change().group)->value = queued;
        }
        // Suppose P group 0 is queued and P group 0, P layout, P group 0 arrive. The first can
        // merge into the queued change, the layout record is appended and clears P's notes, and
        // the third is appended because nothing is noted any more. Order around the layout record
        // is thereby kept.
        while (CAudioParamQueuedChange* queued = list->takeFirst()) {
            auto& groups = last.findOrInsert(queued->param())->value;
            const int32_t group = queued->change().group;
            if (group == CAudioParamChange::kLayoutGroup) {
                groups.clear();
                mAudioList->append(queued);
                continue;
            }
            auto* noted = groups.find(group);
            if (noted && noted->value->merge(queued->change())) {
                discarded.append(queued);
                continue;
            }
            mAudioList->append(queued);
            // Becomes the merge target for later changes of this group, also when an earlier
            // target refused the merge.
            groups.findOrInsert(group)->value = queued;
        }
    }
    mEnv->lock.unlock();
}

CAudioParamChangeList* CAudioParamCollector::takeAudioChanges() noexcept
{
    mEnv->lock.lock();
    CAudioParamChangeList* list = takeAudioChangesLocked();
    mEnv->lock.unlock();
    return list;
}

// The caller must already hold the environment's lock. Ownership of the list passes to the caller,
// and null means nothing was queued since the last take.
CAudioParamChangeList* CAudioParamCollector::takeAudioChangesLocked() noexcept
{
    CAudioParamChangeList* list = mAudioList;
    mAudioList = nullptr;
    return list;
}

void CAudioParamCollector::applyAudioChanges(const CAudioParamChangeList* list)
{
    if (!list)
        return;
    // Applies the changes in queue order, so later ones win, and leaves the list intact; releasing
    // its changes is a separate step through freeChangeList.
    for (const CAudioParamQueuedChange* queued = list->first(); queued; queued = queued->next)
        queued->param()->applyToProcessValues(queued->change());
}

void CAudioParamCollector::freeChangeList(CAudioParamChangeList* list)
{
    if (list)
        list->freeChanges();
}

// ---- the parameter lock's state and the deferred updates -------------------------------------------

void CAudioParamCollector::beginHold(int32_t kind) noexcept
{
    // Kind 0 counts a parameter hold, another kind a registry hold. flushUpdates must get the same
    // kind, and its arithmetic works for 0 and 1.
    platform::CSpinLockGuard guard(mSpinLock);
    if (kind == 0)
        ++mParamLockCount;
    else
        ++mRegistryLockCount;
}

// Only stores the update; the listener is called later by flushUpdates, on whichever thread ends
// the last hold.
void CAudioParamCollector::queueUpdate(CAudioParamDeferredListener* listener, uint32_t index, double value)
{
    lockAndObtain(mSpinLock, mBatch).add(CAudioParamDeferredUpdate{listener, index, value});
    mSpinLock.unlock();
}

void CAudioParamCollector::flushUpdates(int32_t kind)
{
    // While this thread delivers it keeps its hold counted (the counts are stored only on
    // the way out), so releases on other threads only count down and leave what they
    // queue meanwhile to this loop's next round.
    CAudioParamDeferredUpdateBatch* batch = nullptr;
    for (;;) {
        if (batch) {
            batch->deliver();
            delete batch;
            batch = nullptr;
        }
        mSpinLock.lock();
        // Computes both counts as they would be without this hold. Kind 0 with one parameter hold
        // gives 1 + 0 - 1 = 0 and leaves registries unchanged; kind 1 leaves the parameter count
        // and takes 1 from registries.
        const int32_t params = mParamLockCount + kind - 1;
        const int32_t registries = mRegistryLockCount - kind;
        if (registries > 0 || params > 0 || !mBatch) {
            mParamLockCount = params;
            mRegistryLockCount = registries;
            mSpinLock.unlock();
            return;
        }
        // The batch is detached under the spin lock but delivered without it, so listeners can
        // queue further updates, which land in a new batch for the next round.
        batch = mBatch;
        mBatch = nullptr;
        mSpinLock.unlock();
    }
}

// ---- the process user pool ---------------------------------------------------------------------------

CAudioParamProcessUser* CAudioParamCollector::allocUser()
{
    // A chunk is allocated outside the spin lock; a chunk made while another thread
    // refilled the pool goes back.
    CAudioParamProcessUser* chunk = nullptr;
    mUserPoolLock.lock();
    // The lock is dropped to allocate, so the free list is tested again afterwards. If it is still
    // empty the new chunk is linked in, last entry first, so that chunk[0] is handed out first; if
    // another thread has filled it, the loop ends with the chunk unused.
    while (!mFreeUsers) {
        if (chunk) {
            for (int32_t i = kUsersPerChunk; i-- > 0;) {
                chunk[i].next = mFreeUsers;
                mFreeUsers = &chunk[i];
            }
            mUserChunks.add(chunk);
            mUserCapacity += kUsersPerChunk;
            chunk = nullptr;
            break;
        }
        mUserPoolLock.unlock();
        void* block = CZekMemAllocator::alloc(sizeof(CAudioParamProcessUser) * kUsersPerChunk);
        chunk = static_cast<CAudioParamProcessUser*>(block);
        for (int32_t i = 0; i < kUsersPerChunk; ++i)
            new (&chunk[i]) CAudioParamProcessUser();
        mUserPoolLock.lock();
    }
    CAudioParamProcessUser* user = mFreeUsers;
    mFreeUsers = user->next;
    mUserPoolLock.unlock();
    if (chunk)
        CZekMemAllocator::free(chunk);
    *user = CAudioParamProcessUser();
    return user;
}

void CAudioParamCollector::freeUser(CAudioParamProcessUser* user) noexcept
{
    platform::CSpinLockGuard guard(mUserPoolLock);
    *user = CAudioParamProcessUser();
    // The link is set after the reset, which would otherwise overwrite it.
    user->next = mFreeUsers;
    mFreeUsers = user;
}

// ---- shared parameters ---------------------------------------------------------------------------------

namespace {

// Raw items are kept as "adat" items.
constexpr uint32_t kRawItemType = CAppData::typeCode("adat");

} // namespace

CAudioParamCollector::CSharedParam* CAudioParamCollector::addSharedParam(const CString& name, CAppData& store,
                                                                         const CString& itemName)
{
    CAudioParam* param = getParam(name);
    CSharedParam* shared = nullptr;
    {
        platform::CRecursiveMutexGuard guard(mMutex);
        // The parameter, the store's address and the item name together identify a shared
        // parameter; a repeated request gets the existing object. The collector owns it and
        // deletes it in its destructor.
        for (CSharedParam* existing : mSharedParams) {
            if (existing->param() == param && &existing->store() == &store && existing->itemName() == itemName)
                return existing;
        }
        shared = new CSharedParam(param, store, itemName);
        mSharedParams.add(shared);
    }
    shared->attach();
    return shared;
}

CAudioParamCollector::CSharedParam::CSharedParam(CAudioParam* param, CAppData& store, const CString& itemName)
    : mDataListener(this), mParam(param), mStore(store), mItemName(itemName)
{
}

CAudioParamCollector::CSharedParam::~CSharedParam()
{
    // Detaches both listeners before the members they use are destroyed.
    mDataListener.setNotifier(nullptr);
    setNotifier(nullptr);
}

void CAudioParamCollector::CSharedParam::attach()
{
    // Every listener is attached outside the parameter lock: attaching takes the
    // notifier's stripe lock, which a store notifying its listeners may hold on the way
    // to this parameter's lock.
    setNotifier(mParam->collector(), int64_t(reinterpret_cast<intptr_t>(mParam)));
    CAudioParamLock lock(mParam, nullptr);
    const CAudioParamStorage& values = mParam->values();
    const CAudioParamInfo* info = mParam->info();
    const CValueBuffer& defaults = values.defaultValues();
    // The default is turned into text before the first reload, which passes it as the fallback for
    // the stored item. A string default is an item id, hence the rounding and lookup; raw data
    // gets no default text.
    if (values.isLayoutValid() && defaults.count() > 0) {
        const double first = defaults.data()[0];
        if (values.layout().dataType == kAudioParamDataString) {
            mDefaultText = values.data().getString(roundToInt32(first));
        } else if (values.layout().dataType == kAudioParamDataFloat && info && info->converter(0)) {
            mDefaultText = info->converter(0)->toText(*info, 0, &values.data(), CAudioParamConverter::kTextStandard, first);
        }
    }
    lock.release();
    mDataListener.setNotifier(&mStore, CAppData::nameKey(&mItemName));
    reload();
}

void CAudioParamCollector::CSharedParam::reload()
{
    CAudioParamLock lock(mParam, nullptr);
    const CAudioParamInfo* info = mParam->info();
    if (info && mParam->values().isLayoutValid()) {
        switch (info->layout().dataType) {
        case kAudioParamDataFloat:
            if (const CAudioParamConverter* converter = info->converter(0)) {
                const CString text = CAppData::readString(mStore, mItemName, mDefaultText);
                bool understood = false;
                const double value = converter->fromText(*info, 0, text, &understood);
                // Text the converter does not understand leaves the parameter unchanged. The
                // setters get this object as sender, so update() ignores the resulting change and
                // does not write it back.
                if (understood)
                    mParam->setValue(0, this, &lock, value);
            }
            break;
        case kAudioParamDataString:
            mParam->setStringValue(0, 0, CAppData::readString(mStore, mItemName, mDefaultText), this, &lock,
                                   CAudioParamChangeContext());
            break;
        case kAudioParamDataRaw: {
            CDataBuffer bytes;
            mStore.readData(mItemName, bytes, kRawItemType, false);
            // An empty result leaves the raw value as it is.
            if (bytes.size() > 0)
                mParam->setRawValue(0, 0, bytes, this, &lock, CAudioParamChangeContext());
            break;
        }
        default:
            break;
        }
    }
    lock.release();
}

void CAudioParamCollector::CSharedParam::update(const CUpdateRecord* record)
{
    const auto* change = static_cast<const CAudioParamUpdate*>(record);
    // Skips changes that reload() made itself, which would otherwise be written back to the store
    // they came from.
    if (!change || change->sender == this)
        return;
    // One write per delivery: it takes the value in place when it runs.
    if (!mWritePending.exchange(true))
        mParam->collector()->queueUpdate(this, 0, 0.0);
}

void CAudioParamCollector::CSharedParam::onDeferredUpdate(uint32_t, double)
{
    // Cleared before the value is read: a change arriving afterwards queues another write.
    // Clearing it after the read could lose a change made in between.
    mWritePending.store(false);
    // Stays -1, and nothing is written, if the layout is invalid, group 0 has no elements or a
    // float parameter has no converter.
    int32_t dataType = -1;
    CString text;
    CDataBuffer bytes;
    {
        CAudioParamLock lock(mParam, nullptr);
        const CAudioParamStorage& values = mParam->values();
        const CAudioParamInfo* info = mParam->info();
        if (info && values.isLayoutValid() && values.elementCount(0) > 0) {
            dataType = info->layout().dataType;
            if (dataType == kAudioParamDataFloat) {
                const CAudioParamConverter* converter = info->converter(0);
                if (converter)
                    text = converter->toText(*info, 0, &values.data(), CAudioParamConverter::kTextStandard,
                                             values.value(0, 0));
                else
                    dataType = -1;
            } else if (dataType == kAudioParamDataString) {
                text = values.stringValue(0, 0);
            } else if (dataType == kAudioParamDataRaw) {
                const CDataBuffer& raw = values.rawValue(0, 0);
                // Copied because the reference points into the parameter's storage, and the bytes
                // are used after the lock is released.
                bytes.assign(raw.data(), raw.size());
            }
        }
        lock.release();
    }
    // Written outside every parameter lock: the store tells its listeners, and those of
    // other instances reload under their own parameters' locks.
    if (dataType == kAudioParamDataFloat || dataType == kAudioParamDataString)
        CAppData::writeString(mStore, mItemName, text, this);
    else if (dataType == kAudioParamDataRaw)
        mStore.writeData(mItemName, bytes, this, kRawItemType);
}

void CAudioParamCollector::CSharedParam::CDataListener::update(const CUpdateRecord* record)
{
    const CAppData::CUpdateInfo* written = info(record);
    // Writes by the owner are skipped, since the parameter already holds that value. A record
    // without write information counts as foreign and causes a reload.
    if (written && written->sender == owner())
        return;
    owner()->reload();
}

} // namespace zek
