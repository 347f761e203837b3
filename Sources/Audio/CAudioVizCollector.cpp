#include "Audio/CAudioVizCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioVizData.h"
#include "Core/CErrorList.h"
#include "Core/COutputStream.h"
#include "Core/CUpdateListener.h"
#include "Core/CValueBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Rounding.h"
#include "Core/SpinLockObtain.h"
#include "Core/StreamFields.h"

#include <atomic>

namespace zek {

namespace {

// Where the shared tree keeps the definition of every "-enable" parameter.
const char* const kEnableDefinitionPath = "shared::audio.param-enable-viz";
const char* const kEnableSuffix = "-enable";

// The name parameters every instance with export slots reads besides its attributes'.
const char* const kGroupNamesParamName = "plugin.modMain.io-params.group-names";
const char* const kInstanceNameParamName = "plugin.modMain.instance-name";
const char* const kHostTrackNameParamName = "plugin.modMain.host-track-name";

bool isGroup(int32_t group) noexcept
{
    return group >= 0 && group < CAudioVizCollector::kGroupCount;
}

// Adds delta to the entry that matches, or appends a new one.
template <class Entry, class Matches>
void addToEntry(CArray<Entry>& entries, Matches matches, int32_t delta, const Entry& fresh)
{
    for (Entry& entry : entries) {
        if (matches(entry)) {
            entry.delta += delta;
            return;
        }
    }
    entries.add(fresh);
}

} // namespace

// ---- the parameter listeners of the slot side ------------------------------------------------
//
// Both rebuild the slot names from a deferred update, after the change's outermost lock:
// the rebuild locks the other name parameters, and locking them inside this change's lock
// (with the collector's notifier mutex held as well) could wait for a thread that changes
// one of them and waits for ours.

class CAudioVizCollector::CNameParamListener : public COwnedUpdateListener<CAudioVizCollector>,
                                               public CAudioParamDeferredListener,
                                               public CZekMemAllocator
{
public:
    explicit CNameParamListener(CAudioVizCollector* owner) noexcept : COwnedUpdateListener(owner) {}
    ~CNameParamListener() override { setNotifier(nullptr); }

    void update(const CUpdateRecord*) override
    {
        // One rebuild per delivery: it reads the values in place when it runs.
        if (!mRebuildQueued.exchange(true))
            owner()->mParamCollector->queueUpdate(this, 0, 0.0);
    }

    void onDeferredUpdate(uint32_t, double) override
    {
        mRebuildQueued.store(false);
        owner()->updateSlotNames();
    }

private:
    std::atomic<bool> mRebuildQueued{false};
};

class CAudioVizCollector::CExportSlotParamListener final : public CNameParamListener
{
public:
    explicit CExportSlotParamListener(CAudioVizCollector* owner) noexcept : CNameParamListener(owner) {}

    // The audio thread re-assigns the slots at its next block.
    void update(const CUpdateRecord* record) override
    {
        CAudioEnv* env = owner()->mEnv;
        env->lock.lock();
        owner()->mSlotsDirty = true;
        env->lock.unlock();
        CNameParamListener::update(record);
    }
};

// ---- creation and initialisation ---------------------------------------------------------------

CObject* CAudioVizCollector::create()
{
    return new CAudioVizCollector();
}

CAudioVizCollector::CAudioVizCollector()
{
    for (int32_t g = 0; g < kGroupCount; ++g) {
        mGroupSlotNumbers[g] = kNoSlot;
        mGroupSlots[g] = nullptr;
    }
}

CAudioVizCollector::~CAudioVizCollector()
{
    delete mExportSlotListener;
    for (CNameParamListener* listener : mNameListeners)
        delete listener;
    delete mPending;
    releaseData(mData);
    mData = nullptr;
    delete mPendingSlotListeners;
}

CErrorList* CAudioVizCollector::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Only the definition object is required: mEnableInfo is not taken from it and stays
    // null, so an "-enable" parameter without a definition of its own is left unbound.
    CObject* enableDefinition = nullptr;
    if (CErrorList* error = findObjectChecked(enableDefinition, kEnableDefinitionPath))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectByAttr(mEnv, "env", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectByAttr(mParamCollector, "param-collector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const CString exportSlotParam = getAttrString("export-slot-param");
    if (exportSlotParam.isEmpty())
        return nullptr;
    if (CErrorList* error = initExportSlots(exportSlotParam))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CAudioVizCollector::initExportSlots(const CString& exportSlotParam)
{
    {
        platform::CRecursiveMutexGuard guard(CAudioVizSlotManager::processMutex());
        mSlotManager = &CAudioVizSlotManager::join(mInstanceId);
        mReplyChangeCount = ~uint32_t(0);
    }
    const CString names[kParamCount] = {
        exportSlotParam,
        kGroupNamesParamName,
        kInstanceNameParamName,
        kHostTrackNameParamName,
        getAttrString("export-opt-param1"),
        getAttrString("export-opt-param2"),
    };
    for (int32_t i = 0; i < kParamCount; ++i) {
        // An option without a parameter reads 0.
        if (names[i].isEmpty())
            continue;
        mParams[i] = mParamCollector->getParam(names[i]);
        CNameParamListener* listener = nullptr;
        if (i == kExportSlotParam) {
            mExportSlotListener = new CExportSlotParamListener(this);
            listener = mExportSlotListener;
        } else {
            listener = mNameListeners[i - 1] = new CNameParamListener(this);
        }
        listener->setNotifier(mParamCollector, int64_t(reinterpret_cast<intptr_t>(mParams[i])));
    }
    updateSlotNames();
    return nullptr;
}

void CAudioVizCollector::uninit()
{
    if (mExportSlotListener)
        mExportSlotListener->setNotifier(nullptr);
    for (CNameParamListener* listener : mNameListeners) {
        if (listener)
            listener->setNotifier(nullptr);
    }
    if (mSlotManager) {
        for (int32_t g = 0; g < kGroupCount; ++g) {
            if (!mGroupSlots[g])
                continue;
            mSlotManager->releaseSlot(mGroupSlotNumbers[g], mInstanceId);
            mGroupSlots[g] = nullptr;
        }
        mExportedGroupCount = 0;
        // Also the names of slots it never held: nobody else would take them back.
        mSlotManager->updateNames(CMap<int32_t, CString>(), mInstanceId);
    }
    CObject::uninit();
}

// ---- listeners ---------------------------------------------------------------------------------

CAudioVizCollector::CListener* CAudioVizCollector::findOrAddLocalListener(const CString& name)
{
    platform::CSpinLockGuard guard(mListenerLock);
    auto* node = mListeners.findOrInsert(name);
    CListener& listener = node->value;
    if (!listener.owner) {
        listener.owner = this;
        listener.name = &node->key;
    }
    return &listener;
}

void CAudioVizCollector::queueAddListener(CListener* listener)
{
    queueListenerDelta(listener, +1);
}

void CAudioVizCollector::queueRemoveListener(CListener* listener)
{
    queueListenerDelta(listener, -1);
}

void CAudioVizCollector::queueListenerDelta(CListener* listener, int32_t delta)
{
    CListenerChanges& pending = lockAndObtain(mEnv->lock, mPending);
    addToEntry(
        pending.entries, [listener](const CListenerChange& entry) { return entry.listener == listener; }, delta,
        CListenerChange{listener, delta});
    mEnv->lock.unlock();
}

CAudioVizCollector::CListenerChanges* CAudioVizCollector::takeListenerChanges(bool& slotsDirty) noexcept
{
    CListenerChanges* taken = mPending;
    mPending = nullptr;
    slotsDirty = false;
    if (mSlotManager) {
        slotsDirty = mSlotsDirty;
        mSlotsDirty = false;
    }
    return taken;
}

void CAudioVizCollector::processRequests(const CListenerChanges* changes, bool slotsDirty)
{
    if (mSlotManager)
        processSlotRequests(slotsDirty);
    if (!changes)
        return;
    for (const CListenerChange& change : changes->entries)
        applyListenerDelta(change.listener, change.delta, -1);
}

void CAudioVizCollector::applyListenerDelta(CListener* listener, int32_t delta, int32_t group)
{
    const int32_t old = listener->totalCount;
    const bool turnsOn = old == 0 && delta >= 1;
    const bool turnsOff = delta != 0 && old == -delta;
    listener->totalCount += delta;
    if (isGroup(group)) {
        listener->exportedCount += delta;
        listener->groupCounts[group] += delta;
    }
    if (listener->totalCount < 0)
        listener->totalCount = 0;
    if (!turnsOn && !turnsOff)
        return;
    if (turnsOff) {
        CRecordQueue* queue = nullptr;
        mDataLock.lock();
        if (mData) {
            if (auto* node = mData->queues.find(listener)) {
                queue = node->value;
                mData->queues.remove(listener);
            }
        }
        mDataLock.unlock();
        releaseQueue(queue);
    }
    setEnableParam(listener, turnsOn);
}

void CAudioVizCollector::setEnableParam(CListener* listener, bool on)
{
    CAudioParam* param = mParamCollector->getParam(*listener->name + kEnableSuffix);
    CAudioParamLock lock(param, nullptr);
    if (!param->info() && mEnableInfo)
        param->bindDef(mEnableInfo, &lock, CAudioParamChangeContext());
    // Every element of every group: a source may read any of them.
    const CAudioParamStorage& values = param->values();
    const CAudioParamLayout layout = values.layout();
    if (values.isLayoutValid() && layout.dataType == kAudioParamDataFloat) {
        const double value = on ? 1.0 : 0.0;
        const int32_t groups = values.groupCount() > 0 ? values.groupCount() : 1;
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t elements = values.elementCount(g) > 0 ? values.elementCount(g) : 1;
            CValueBuffer buffer;
            buffer.setSize(uint32_t(elements) * uint32_t(layout.elementSize));
            for (uint32_t i = 0; i < buffer.count(); ++i)
                buffer.data()[i] = value;
            CAudioParamChange change;
            change.group = g;
            change.elementStart = 0;
            change.elementCount = elements;
            change.sender = this;
            change.layout = layout;
            change.values = buffer.data();
            change.data = &values.data();
            param->applyChange(change, &lock, CAudioParamChangeContext());
        }
    }
    lock.release();
}

void CAudioVizCollector::addSlotListener(int32_t slot, const CString& name)
{
    changeSlotListener(slot, name, +1);
}

void CAudioVizCollector::removeSlotListener(int32_t slot, const CString& name)
{
    changeSlotListener(slot, name, -1);
}

void CAudioVizCollector::changeSlotListener(int32_t slot, const CString& name, int32_t delta)
{
    if (!mSlotManager || !CAudioVizSlotManager::isSlotIndex(slot))
        return;
    if (delta > 0)
        mSlotManager->addPendingListener(slot, name);
    else
        mSlotManager->removePendingListener(slot, name);

    CPendingSlotListeners& pending = lockAndObtain(mSlotListenerLock, mPendingSlotListeners);
    addToEntry(
        pending.names.findOrInsert(name)->value, [slot](const CSlotCount& entry) { return entry.slot == slot; }, delta,
        CSlotCount{slot, delta});
    mSlotListenerLock.unlock();
}

// ---- records -------------------------------------------------------------------------------------

void CAudioVizCollector::submitVizData(CListener* listener, CAudioVizData* record)
{
    if (!listener || !record)
        return;
    const int32_t group = int32_t(record->group());
    const bool local = listener->totalCount != listener->exportedCount;
    if (mSlotManager && isGroup(group) && listener->groupCounts[group] >= 1 && mGroupSlots[group]) {
        CAudioVizData* exported = record;
        if (local)
            exported = CAudioVizData::copy(*record).release();
        exported->setExportSlot(mGroupSlotNumbers[group]);
        exported->setTime(0.0);
        mGroupSlots[group]->push(*listener->name, exported, uint32_t(listener->groupCounts[group]),
                                 mEnv->processingTime);
        if (!local)
            return;
    }
    if (!local) {
        record->release();
        return;
    }

    CAudioVizData* dropped = nullptr;
    record->setExportSlot(CAudioVizData::kNoExportSlot);
    mDataLock.lock();
    if (!mData)
        mData = new CDataMap();
    CRecordQueue*& queue = mData->queues.findOrInsert(listener)->value;
    if (!queue)
        queue = new CRecordQueue();
    if (queue->records.count() >= kQueueLimit) {
        dropped = queue->records[0];
        queue->records.removeAt(0);
    }
    queue->records.add(record);
    mDataLock.unlock();
    if (dropped)
        dropped->release();
}

void CAudioVizCollector::releaseQueue(CRecordQueue* queue)
{
    if (!queue)
        return;
    for (CAudioVizData* record : queue->records)
        record->release();
    delete queue;
}

void CAudioVizCollector::releaseData(CDataMap* taken)
{
    if (!taken)
        return;
    for (auto* node = taken->queues.first(); node; node = taken->queues.next(node))
        releaseQueue(node->value);
    delete taken;
}

void CAudioVizCollector::reset()
{
    mDataLock.lock();
    CDataMap* taken = mData;
    mData = nullptr;
    mDataLock.unlock();
    releaseData(taken);
    if (!mSlotManager)
        return;
    for (CAudioVizSlot* slot : mGroupSlots) {
        if (slot)
            slot->clearData(slot->takeData());
    }
}

// ---- replies -------------------------------------------------------------------------------------

CErrorList* CAudioVizCollector::writeVizData(COutputStream& stream, double requestedRate)
{
    mEnv->lock.lock();
    const double stamp = mEnv->vizStamp;
    mEnv->requestedVizRate = requestedRate;
    mEnv->lock.unlock();

    mDataLock.lock();
    CDataMap* taken = mData;
    mData = nullptr;
    mDataLock.unlock();

    CWriteSeqBuffer scratch;
    bool namesChanged = false;
    CErrorList* error = writeDouble(stream, stamp);
    if (taken) {
        for (auto* node = taken->queues.first(); node && !error; node = taken->queues.next(node)) {
            const CArray<CAudioVizData*>& records = node->value->records;
            if (records.isEmpty())
                continue;
            error = writeUInt32(stream, uint32_t(records.count()));
            if (!error)
                error = stream.writeString(*node->key->name);
            for (int32_t i = 0; i < records.count() && !error; ++i)
                error = records[i]->writeListItem(stream, scratch);
        }
    }
    if (!error && mSlotManager)
        error = writeSlotData(stream, scratch, namesChanged);
    if (!error)
        error = writeUInt32(stream, 0);
    if (namesChanged) {
        CUpdateRecord record;
        record.sender = this;
        record.key = 0;
        notify(&record);
    }
    releaseData(taken);
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CAudioVizCollector::writeSlotData(COutputStream& stream, CWriteSeqBuffer& scratch, bool& namesChanged)
{
    platform::CRecursiveMutexGuard guard(mReplyMutex);
    const uint32_t changeCount = mSlotManager->changeCount();
    namesChanged = changeCount != mReplyChangeCount;
    mReplyChangeCount = changeCount;

    mSlotListenerLock.lock();
    CPendingSlotListeners* pending = mPendingSlotListeners;
    mPendingSlotListeners = nullptr;
    mSlotListenerLock.unlock();
    if (pending) {
        for (auto* node = pending->names.first(); node; node = pending->names.next(node)) {
            for (const CSlotCount& change : node->value) {
                if (change.delta == 0)
                    continue;
                CArray<CSlotCount>& applied = mActiveSlotListeners.findOrInsert(node->key)->value;
                int32_t at = 0;
                while (at < applied.count() && applied[at].slot != change.slot)
                    ++at;
                if (at < applied.count()) {
                    applied[at].delta += change.delta;
                    if (applied[at].delta <= 0)
                        applied.removeAt(at);
                } else if (change.delta > 0) {
                    applied.add(change);
                }
                if (applied.isEmpty())
                    mActiveSlotListeners.remove(node->key);
            }
        }
        delete pending;
    }

    // Each record read holds a reference until it is written.
    CArray<CAudioVizSlot::CReadRecord> read;
    CArray<const CString*> readNames;
    for (auto* node = mActiveSlotListeners.first(); node; node = mActiveSlotListeners.next(node)) {
        for (const CSlotCount& listener : node->value) {
            const int32_t before = read.count();
            mSlotManager->slot(listener.slot)->readUnread(node->key, mInstanceId, read);
            for (int32_t i = before; i < read.count(); ++i)
                readNames.add(&node->key);
        }
    }
    CErrorList* error = nullptr;
    for (int32_t i = 0; i < read.count() && !error; ++i) {
        error = writeUInt32(stream, 1);
        if (!error)
            error = stream.writeString(*readNames[i]);
        if (!error)
            error = read[i].record->writeListItem(stream, scratch);
    }
    for (const CAudioVizSlot::CReadRecord& entry : read)
        entry.slot->releaseRead(entry.record);
    return error;
}

CErrorList* CAudioVizCollector::writeExportSlotNames(COutputStream& stream)
{
    CErrorList* error = mSlotManager ? mSlotManager->writeNames(stream) : writeUInt32(stream, 0);
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the slot side -------------------------------------------------------------------------------

int32_t CAudioVizCollector::readGroupValue(CAudioParam* param, int32_t group)
{
    if (!param)
        return 0;
    CAudioParamLock lock(param, nullptr);
    const int32_t value = param->info() ? roundToInt32(param->values().value(group, 0)) : 0;
    lock.release();
    return value;
}

int32_t CAudioVizCollector::wantedSlot(int32_t group) const
{
    const int32_t slot = readGroupValue(mParams[kExportSlotParam], group) - 1;
    return CAudioVizSlotManager::isSlotIndex(slot) ? slot : kNoSlot;
}

void CAudioVizCollector::updateSlotNames()
{
    int32_t slots[kGroupCount];
    int32_t options1[kGroupCount];
    int32_t options2[kGroupCount];
    for (int32_t g = 0; g < kGroupCount; ++g) {
        slots[g] = wantedSlot(g);
        options1[g] = readGroupValue(mParams[kOption1Param], g);
        options2[g] = readGroupValue(mParams[kOption2Param], g);
    }
    CString instanceName = mParams[kInstanceNameParam]->getStringValue(0, 0);
    if (instanceName.isEmpty()) {
        // A backquote would read as the start of the next field of the name.
        instanceName = mParams[kHostTrackNameParam]->getStringValue(0, 0);
        instanceName.replaceAll("`", "'");
    }

    CMap<int32_t, CString> names;
    CAudioParam* groupNames = mParams[kGroupNamesParam];
    CAudioParamLock lock(groupNames, nullptr);
    for (int32_t g = 0; g < kGroupCount; ++g) {
        if (slots[g] == kNoSlot)
            continue;
        CString name = CString::fromInt(slots[g] + 1);
        name.append(": ");
        name.append(instanceName);
        name.append(" (");
        name.append(groupNames->getStringValue(0, g));
        name.append(")`opt1=");
        name.append(CString::fromInt(options1[g]));
        name.append("`opt2=");
        name.append(CString::fromInt(options2[g]));
        names.findOrInsert(slots[g])->value = name;
    }
    lock.release();
    mSlotManager->updateNames(names, mInstanceId);
}

void CAudioVizCollector::processSlotRequests(bool slotsDirty)
{
    // The count is read before any slot is tried: a release after this point moves it
    // again, so a failed try is retried at a later block.
    bool reassign = slotsDirty;
    if (slotsDirty || mSlotRetry) {
        const uint32_t changeCount = mSlotManager->changeCount();
        reassign |= mSlotRetry && changeCount != mAudioChangeCount;
        mAudioChangeCount = changeCount;
    }
    if (reassign)
        reassignSlots();
    if (mExportedGroupCount < 1)
        return;

    const double now = mEnv->processingTime;
    for (int32_t g = 0; g < kGroupCount; ++g) {
        CAudioVizSlot* slot = mGroupSlots[g];
        if (!slot)
            continue;
        slot->expire(now);
        CAudioVizSlot::CListenerCounts* taken = slot->takePendingListeners();
        if (!taken)
            continue;
        CMap<CString, int32_t>& active = slot->activeListeners().names;
        for (auto* node = taken->names.first(); node; node = taken->names.next(node)) {
            auto* applied = active.findOrInsert(node->key);
            applied->value += node->value;
            if (applied->value == 0)
                active.remove(node->key);
            CListener* listener = findOrAddLocalListener(node->key);
            applyListenerDelta(listener, node->value, g);
            if (listener->exportedCount == 0)
                slot->removeQueue(node->key);
        }
        delete taken;
    }
}

void CAudioVizCollector::reassignSlots()
{
    mSlotRetry = false;
    for (int32_t g = 0; g < kGroupCount; ++g) {
        const int32_t wanted = wantedSlot(g);
        const int32_t current = mGroupSlotNumbers[g];
        if (wanted == current && (mGroupSlots[g] || current == kNoSlot))
            continue;
        if (CAudioVizSlot* held = mGroupSlots[g]) {
            --mExportedGroupCount;
            applySlotListeners(*held, g, -1);
            mSlotManager->releaseSlot(current, mInstanceId);
            mGroupSlots[g] = nullptr;
        }
        mGroupSlotNumbers[g] = wanted;
        if (wanted == kNoSlot)
            continue;
        CAudioVizSlot* slot = mSlotManager->acquireSlot(wanted, mInstanceId);
        if (!slot) {
            mSlotRetry = true;
            continue;
        }
        mGroupSlots[g] = slot;
        ++mExportedGroupCount;
        applySlotListeners(*slot, g, +1);
    }
}

void CAudioVizCollector::applySlotListeners(CAudioVizSlot& slot, int32_t group, int32_t sign)
{
    CMap<CString, int32_t>& active = slot.activeListeners().names;
    for (auto* node = active.first(); node; node = active.next(node))
        applyListenerDelta(findOrAddLocalListener(node->key), sign * node->value, group);
}

} // namespace zek
