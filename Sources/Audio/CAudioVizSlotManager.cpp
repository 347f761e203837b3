/*
 * Carries visualisation records from the instance that owns a slot to the instances listening to
 * it. The owner's push appends entries to a queue per listener name, readUnread hands them out
 * with an extra reference, and an entry leaves once its last expected reader has it or expire
 * finds it too old. Listener changes travel the other way, summed as deltas until
 * takePendingListeners. Records are released under the slot's data mutex, while entries are
 * unlinked first and freed after it. constructProcessMutex must run before join, which creates the
 * table and numbers the instances.
 */
#include "Audio/CAudioVizSlotManager.h"

#include "Audio/CAudioVizData.h"
#include "Core/CErrorList.h"
#include "Core/COutputStream.h"
#include "Core/StreamFields.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(platform::CRecursiveMutex) unsigned char gProcessMutexStorage[sizeof(platform::CRecursiveMutex)];
CAudioVizSlotManager* gManager = nullptr;

} // namespace

// ---- CAudioVizSlot ------------------------------------------------------------------------

CAudioVizSlot::~CAudioVizSlot()
{
    // clearData goes through freeEntries, which locks mDataMutex; the mutex still exists here
    // because members are destroyed after this body.
    clearData(mData);
    mData = nullptr;
    delete mPendingListeners;
    delete mActiveListeners;
    for (CName* name : mNames)
        delete name;
}

void CAudioVizSlot::unlink(CQueue& queue, CEntry* entry) noexcept
{
    // A missing neighbour means the entry sits at that end of the queue, so the queue's own
    // pointer moves instead; for a lone entry both ends become null.
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        queue.first = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        queue.last = entry->previous;
    entry->next = nullptr;
    entry->previous = nullptr;
}

void CAudioVizSlot::push(const CString& name, CAudioVizData* record, uint32_t expectedReaders, double stamp)
{
    CEntry* entry = new CEntry();
    entry->stamp = stamp;
    entry->record = record;
    entry->expectedReaders = expectedReaders;
    platform::CRecursiveMutexGuard guard(mDataMutex);
    if (!mData)
        mData = new CDataMap();
    CQueue& queue = mData->queues.findOrInsert(name)->value;
    entry->previous = queue.last;
    if (queue.last)
        queue.last->next = entry;
    else
        queue.first = entry;
    queue.last = entry;
}

void CAudioVizSlot::expire(double now)
{
    const double limit = now - kEntryLifetime;
    CEntry* expired = nullptr;
    mDataMutex.lock();
    if (mData) {
        for (auto* node = mData->queues.first(); node; node = mData->queues.next(node)) {
            CQueue& queue = node->value;
            // The loop stops at the first entry young enough, which relies on stamps not falling
            // along the queue. With now at 10.0 the limit is 9.25: an entry stamped 9.2 goes, one
            // stamped 9.25 stays.
            while (queue.first && queue.first->stamp < limit) {
                CEntry* entry = queue.first;
                unlink(queue, entry);
                entry->next = expired;
                expired = entry;
            }
        }
    }
    mDataMutex.unlock();
    freeEntries(expired);
}

CAudioVizSlot::CListenerCounts* CAudioVizSlot::takePendingListeners()
{
    platform::CRecursiveMutexGuard guard(mListenerMutex);
    CListenerCounts* taken = mPendingListeners;
    mPendingListeners = nullptr;
    return taken;
}

CAudioVizSlot::CListenerCounts& CAudioVizSlot::activeListeners()
{
    if (!mActiveListeners)
        mActiveListeners = new CListenerCounts();
    return *mActiveListeners;
}

void CAudioVizSlot::removeQueue(const CString& name)
{
    CEntry* entries = nullptr;
    mDataMutex.lock();
    if (mData) {
        if (auto* node = mData->queues.find(name)) {
            // The map node holds bare pointers, so removing it frees no entry; the chain through
            // next stays whole for freeEntries.
            entries = node->value.first;
            mData->queues.remove(name);
        }
    }
    mDataMutex.unlock();
    freeEntries(entries);
}

CAudioVizSlot::CDataMap* CAudioVizSlot::takeData()
{
    platform::CRecursiveMutexGuard guard(mDataMutex);
    CDataMap* taken = mData;
    mData = nullptr;
    return taken;
}

void CAudioVizSlot::clearData(CDataMap* taken)
{
    if (!taken)
        return;
    for (auto* node = taken->queues.first(); node; node = taken->queues.next(node))
        freeEntries(node->value.first);
    delete taken;
}

void CAudioVizSlot::readUnread(const CString& name, int32_t readerId, CArray<CReadRecord>& out)
{
    CEntry* unlinked = nullptr;
    mDataMutex.lock();
    auto* node = mData ? mData->queues.find(name) : nullptr;
    for (CEntry* entry = node ? node->value.last : nullptr; entry;) {
        // New entries are appended at the end this walk starts from, so whatever lies behind an
        // entry carrying this id was passed in an earlier call.
        if (entry->readers.find(readerId) >= 0)
            break;
        CEntry* older = entry->previous;
        // The reader's reference is added while the entry still holds its own, so the record
        // outlives the entry.
        entry->record->addRef();
        out.add(CReadRecord{entry->record, this});
        // The current reader is counted without being stored. With two expected readers, the first
        // finds 0 + 1 and leaves its id, the second finds 1 + 1 and takes the entry out.
        if (uint32_t(entry->readers.count()) + 1 >= entry->expectedReaders) {
            unlink(node->value, entry);
            entry->next = unlinked;
            unlinked = entry;
        } else {
            entry->readers.add(readerId);
        }
        entry = older;
    }
    mDataMutex.unlock();
    freeEntries(unlinked);
}

void CAudioVizSlot::freeEntries(CEntry* chain)
{
    while (chain) {
        CEntry* next = chain->next;
        // Locked per record and not for the whole chain, so a push or a read can get in between;
        // the entry itself is already unlinked and needs no lock.
        mDataMutex.lock();
        chain->record->release();
        mDataMutex.unlock();
        delete chain;
        chain = next;
    }
}

void CAudioVizSlot::releaseRead(CAudioVizData* record)
{
    platform::CRecursiveMutexGuard guard(mDataMutex);
    record->release();
}

void CAudioVizSlot::addPendingListener(const CString& name, int32_t delta)
{
    platform::CRecursiveMutexGuard guard(mListenerMutex);
    if (!mPendingListeners)
        mPendingListeners = new CListenerCounts();
    auto* node = mPendingListeners->names.findOrInsert(name);
    // Changes that cancel leave no trace: +1 and -1 before the owner looks sum to 0 and the name
    // goes. A -1 whose +1 was taken earlier stays as a negative delta.
    node->value += delta;
    if (node->value == 0)
        mPendingListeners->names.remove(name);
}

int32_t CAudioVizSlot::owner()
{
    platform::CRecursiveMutexGuard guard(mDataMutex);
    return mOwner;
}

int32_t CAudioVizSlot::queuedCount(const CString& name)
{
    platform::CRecursiveMutexGuard guard(mDataMutex);
    int32_t count = 0;
    if (mData) {
        if (const auto* node = mData->queues.find(name)) {
            for (const CEntry* entry = node->value.first; entry; entry = entry->next)
                ++count;
        }
    }
    return count;
}

int32_t CAudioVizSlot::findName(int32_t instanceId) const
{
    for (int32_t i = 0; i < mNames.count(); ++i) {
        if (mNames[i]->instanceId == instanceId)
            return i;
    }
    return -1;
}

bool CAudioVizSlot::removeNameAt(int32_t index)
{
    // The index must come from findName and be valid. When entry 0 goes, the next instance's name
    // moves up and is the one shown, hence the true result.
    delete mNames[index];
    mNames.removeAt(index);
    return index == 0 || mNames.isEmpty();
}

// ---- CAudioVizSlotManager -----------------------------------------------------------------

CAudioVizSlot* CAudioVizSlotManager::acquireSlot(int32_t index, int32_t instanceId)
{
    CAudioVizSlot* target = slot(index);
    if (!target)
        return nullptr;
    // Test and claim share one guard, so two instances cannot both find the slot free.
    platform::CRecursiveMutexGuard guard(target->mDataMutex);
    if (target->mOwner != CAudioVizSlot::kNoOwner)
        return nullptr;
    target->mOwner = instanceId;
    return target;
}

void CAudioVizSlotManager::releaseSlot(int32_t index, int32_t instanceId)
{
    CAudioVizSlot* target = slot(index);
    if (!target)
        return;
    CAudioVizSlot::CDataMap* taken = nullptr;
    {
        platform::CRecursiveMutexGuard guard(target->mDataMutex);
        if (target->mOwner != instanceId)
            return;
        // Owner and queues go in the same locked step, so the next owner does not meet these
        // entries. The active listener counts stay in the slot for it.
        target->mOwner = CAudioVizSlot::kNoOwner;
        taken = target->mData;
        target->mData = nullptr;
    }
    target->clearData(taken);

    platform::CRecursiveMutexGuard guard(mTableMutex);
    const int32_t entry = target->findName(instanceId);
    if (entry >= 0)
        target->removeNameAt(entry);
    // Counted whether or not a name went: the owner's name may have been withdrawn
    // before its audio thread let go of the slot, and an instance that tried the slot in
    // between waits for the count to move.
    ++mChangeCount;
}

void CAudioVizSlotManager::addPendingListener(int32_t index, const CString& name)
{
    if (CAudioVizSlot* target = slot(index))
        target->addPendingListener(name, +1);
}

void CAudioVizSlotManager::removePendingListener(int32_t index, const CString& name)
{
    if (CAudioVizSlot* target = slot(index))
        target->addPendingListener(name, -1);
}

void CAudioVizSlotManager::updateNames(const CMap<int32_t, CString>& names, int32_t instanceId)
{
    platform::CRecursiveMutexGuard guard(mTableMutex);
    bool changed = false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        CAudioVizSlot& target = mSlots[i];
        const int32_t entry = target.findName(instanceId);
        if (entry >= 0 && !names.find(i))
            changed |= target.removeNameAt(entry);
    }
    for (const auto* node = names.first(); node; node = names.next(node)) {
        if (!isSlotIndex(node->key))
            continue;
        CAudioVizSlot& target = mSlots[node->key];
        const int32_t entry = target.findName(instanceId);
        if (entry >= 0) {
            if (!(target.mNames[entry]->name == node->value)) {
                target.mNames[entry]->name = node->value;
                changed |= entry == 0;
            }
            continue;
        }
        auto* name = new CAudioVizSlot::CName();
        name->instanceId = instanceId;
        name->name = node->value;
        // Tested before the add: a name joining an empty list becomes the shown one, while a later
        // one waits behind entry 0 and moves nothing.
        changed |= target.mNames.isEmpty();
        target.mNames.add(name);
    }
    if (changed)
        ++mChangeCount;
}

CErrorList* CAudioVizSlotManager::writeNames(COutputStream& stream)
{
    platform::CRecursiveMutexGuard guard(mTableMutex);
    uint32_t named = 0;
    // Counted ahead because the number precedes the entries; the guard spans both passes, so they
    // agree. With names in slots 3 and 10 the stream gets 2, 3, name, 10, name.
    for (const CAudioVizSlot& target : mSlots)
        named += target.mNames.isEmpty() ? 0 : 1;
    if (CErrorList* error = writeUInt32(stream, named))
        return ZEK_PASS_ON(error);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const CAudioVizSlot& target = mSlots[i];
        if (target.mNames.isEmpty())
            continue;
        if (CErrorList* error = writeUInt32(stream, uint32_t(i)))
            return ZEK_PASS_ON(error);
        if (CErrorList* error = stream.writeString(target.mNames[0]->name))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

uint32_t CAudioVizSlotManager::changeCount()
{
    platform::CRecursiveMutexGuard guard(mTableMutex);
    return mChangeCount;
}

platform::CRecursiveMutex& CAudioVizSlotManager::processMutex()
{
    // The mutex was created by placement new in a byte array, so the cast pointer is laundered
    // before use; constructProcessMutex must have run.
    return *std::launder(reinterpret_cast<platform::CRecursiveMutex*>(gProcessMutexStorage));
}

CAudioVizSlotManager* CAudioVizSlotManager::global()
{
    return gManager;
}

CAudioVizSlotManager& CAudioVizSlotManager::join(int32_t& instanceId)
{
    platform::CRecursiveMutexGuard guard(processMutex());
    if (!gManager)
        gManager = new CAudioVizSlotManager();
    // Incremented before use: the counter starts at 0, so the first id is 1 and differs from
    // kNoOwner.
    instanceId = ++gManager->mInstanceCounter;
    return *gManager;
}

void CAudioVizSlotManager::constructProcessMutex()
{
    new (gProcessMutexStorage) platform::CRecursiveMutex();
}

void CAudioVizSlotManager::releaseProcessMutex()
{
    processMutex().~CRecursiveMutex();
}

void CAudioVizSlotManager::constructGlobal()
{
    gManager = nullptr;
}

void CAudioVizSlotManager::releaseGlobal()
{
    delete gManager;
    gManager = nullptr;
}

} // namespace zek
