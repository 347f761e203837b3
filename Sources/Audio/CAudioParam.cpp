// CAudioParam: the parameter record and the road of every value change.

#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CDataBuffer.h"
#include "Core/CString.h"
#include "Core/CValueBuffer.h"
#include "Core/Rounding.h"
#include "Platform/SpinLock.h"

#include <cstdint>
#include <cstring>

namespace zek {

namespace {

constexpr int64_t kMaxGroupValues = INT32_MAX;

// A change no store could take (negative positions, no element size, missing values, a
// group larger than a store holds) reaches nobody: not the stores, the audio side, the
// listeners or the filters. Widening would otherwise shift by a negative amount and
// copies would read values that are not there.
bool isWellFormed(const CAudioParamChange& change) noexcept
{
    if (change.group < 0 || change.elementStart < 0 || change.elementCount < 0 || change.layout.elementSize < 1)
        return false;
    const int64_t end = int64_t(change.elementStart) + change.elementCount;
    if (end * change.layout.elementSize > kMaxGroupValues)
        return false;
    return change.elementCount == 0 || change.values != nullptr;
}

} // namespace

void CAudioParam::adopt(CAudioParamCollector* collector, const CString* name) noexcept
{
    mCollector = collector;
    mName = name;
}

// ---- changing -----------------------------------------------------------------------------

void CAudioParam::applyChange(const CAudioParamChange& change, CAudioParamLock* outerLock,
                              const CAudioParamChangeContext& context)
{
    if (!isWellFormed(change))
        return;
    if (!change.sender) {
        CAudioParamChange named = change;
        named.sender = this;
        applyChange(named, outerLock, context);
        return;
    }
    CAudioParamLock lock(this, outerLock);
    if (change.group != CAudioParamChange::kLayoutGroup) {
        const int32_t groupEnd = mValues.elementCount(change.group);
        if (change.elementStart > groupEnd) {
            applyWidened(change, groupEnd, lock, context);
            lock.release();
            return;
        }
    }
    writeValues(change, context);
    forwardToAudio(change, context);
    // The bound registry (mRegistry) hears of the change here once registries bind
    // parameters.
    notifyListeners(change, lock, context);
    // The filters reading this parameter (mFilters) run here, inside the same lock.
    lock.release();
}

void CAudioParam::applyWidened(const CAudioParamChange& change, int32_t groupEnd, CAudioParamLock& lock,
                               const CAudioParamChangeContext& context)
{
    const int64_t size = change.layout.elementSize;
    const int32_t gap = change.elementStart - groupEnd;
    CAudioParamChange wide = change;
    wide.elementStart = groupEnd;
    wide.elementCount = change.elementCount + gap;

    CValueBuffer values;  // inline up to 8 values
    values.setSize(uint32_t(wide.valueCount()));
    CAudioParamData items;
    const bool holdsItems = change.layout.holdsItems();
    if (holdsItems && change.data)
        items.assign(*change.data);  // the change's ids stay valid; gap items get new ids above them

    // Gap element i is the current values' default element i (default element 0 beyond
    // the defaults); without defaults of the change's layout it is zero (for items: no
    // item, which the stores turn into an empty one).
    const CValueBuffer& defaults = mValues.defaultValues();
    const int32_t defaultCount = mValues.isLayoutValid() && mValues.layout() == change.layout ? mValues.defaultElementCount() : 0;
    for (int32_t i = 0; i < gap; ++i) {
        double* target = values.data() + i * size;
        if (defaultCount == 0) {
            std::memset(target, 0, size_t(size) * sizeof(double));
            continue;
        }
        const int32_t element = groupEnd + i;
        const double* source = defaults.data() + (element < defaultCount ? element : 0) * size;
        for (int64_t k = 0; k < size; ++k)
            target[k] = holdsItems ? double(items.copyItem(roundToInt32(source[k]), mValues.data())) : source[k];
    }
    if (change.elementCount > 0)
        std::memcpy(values.data() + gap * size, change.values, size_t(change.valueCount()) * sizeof(double));

    wide.values = values.data();
    if (holdsItems)
        wide.data = &items;
    applyChange(wide, &lock, context);
}

void CAudioParam::writeValues(const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    // Undo covers the values that presets and the host state keep: storable and
    // persistent parameters.
    CAudioParamUndoData* step = context.undoStep;
    if (!step || !mName || !mInfo || !(mInfo->isStorable() || mInfo->isPersistent())) {
        mValues.applyChange(change);
        return;
    }
    CAudioParamUndo::recordBefore(*step, *mName, change.group, mValues, false);
    mValues.applyChange(change);
    CAudioParamUndo::recordAfter(*step, *mName, change.group, mValues, false);
}

void CAudioParam::forwardToAudio(const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    if (context.audioChangeList)
        context.audioChangeList->append(new CAudioParamQueuedChange(this, change));
    else if (mCollector)
        mCollector->queueAudioChange(this, change, context.direct);
}

void CAudioParam::notifyListeners(const CAudioParamChange& change, CAudioParamLock& lock,
                                  const CAudioParamChangeContext& context)
{
    if (!mCollector)
        return;
    CAudioParamUpdate update;
    update.sender = change.sender;
    update.key = int64_t(reinterpret_cast<intptr_t>(this));
    update.param = this;
    update.change = &change;
    update.lock = &lock;
    update.context = &context;
    mCollector->notify(&update);
}

void CAudioParam::setValue(int32_t group, void* sender, CAudioParamLock* outerLock, double value)
{
    CAudioParamLock lock(this, outerLock);
    // One value makes one element only where an element has one value.
    const CAudioParamLayout& layout = mValues.layout();
    if (mValues.isLayoutValid() && layout.dataType == kAudioParamDataFloat && layout.elementSize == 1) {
        CAudioParamChange change;
        change.group = group;
        change.elementStart = 0;
        change.elementCount = 1;
        change.resize = true;
        change.sender = sender ? sender : this;
        change.layout = layout;
        change.values = &value;
        change.data = &mValues.data();
        applyChange(change, &lock, CAudioParamChangeContext());
    }
    lock.release();
}

void CAudioParam::setStringValue(int32_t group, int32_t element, const CString& text, void* sender,
                                 CAudioParamLock* outerLock, const CAudioParamChangeContext& context)
{
    CAudioParamData items;
    const int32_t id = items.addString(text);
    applyItemChange(group, element, kAudioParamDataString, id, items, sender, outerLock, context);
}

void CAudioParam::setRawValue(int32_t group, int32_t element, const CDataBuffer& bytes, void* sender,
                              CAudioParamLock* outerLock, const CAudioParamChangeContext& context)
{
    CAudioParamData items;
    const int32_t id = items.addRawCopy(bytes);
    applyItemChange(group, element, kAudioParamDataRaw, id, items, sender, outerLock, context);
}

void CAudioParam::applyItemChange(int32_t group, int32_t element, int32_t dataType, int32_t itemId,
                                  const CAudioParamData& items, void* sender, CAudioParamLock* outerLock,
                                  const CAudioParamChangeContext& context)
{
    CAudioParamLock lock(this, outerLock);
    if (mInfo && mInfo->layout().dataType == dataType && mInfo->layout().elementSize == 1) {
        const double id = itemId;
        CAudioParamChange change;
        change.group = group;
        change.elementStart = element;
        change.elementCount = 1;
        change.resize = false;
        change.sender = sender ? sender : this;
        change.layout = mInfo->layout();
        change.values = &id;
        change.data = &items;
        applyChange(change, &lock, context);
    }
    lock.release();
}

CString CAudioParam::getStringValue(int32_t group, int32_t element)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    if (!mInfo || mInfo->layout().dataType != kAudioParamDataString)
        return CString();
    return mValues.stringValue(group, element);
}

void CAudioParam::bindDef(const CAudioParamInfo* info, CAudioParamLock* outerLock, const CAudioParamChangeContext& context)
{
    if (!info)
        return;
    CAudioParamLock lock(this, outerLock);
    if (mInfo && mInfo->name() == info->name() && mInfo->layout() == info->layout()) {
        lock.release();
        return;
    }
    mInfo = info;
    // The registry named by the definition's "param-registry" is looked up here once
    // registries exist.

    const CAudioParamStorage& defaults = info->defaultValues();
    CAudioParamChangeContext defaultsContext;
    defaultsContext.audioChangeList = context.audioChangeList;
    defaultsContext.direct = context.direct;
    for (int32_t g = 0; g < defaults.groupCount(); ++g) {
        CAudioParamChange change;
        change.group = g == 0 ? CAudioParamChange::kLayoutGroup : g;
        change.elementStart = 0;
        change.elementCount = defaults.elementCount(g);
        change.resize = true;
        change.sender = this;
        change.layout = info->layout();
        change.values = defaults.groupValues(g);
        change.data = &defaults.data();
        applyChange(change, &lock, defaultsContext);
        mResetValues.applyChange(change);
    }
    lock.release();
}

// ---- audio-side users ---------------------------------------------------------------------------

CAudioParamProcessUser* CAudioParam::addProcessUser(const CAudioParamStorage*& processValues, uint8_t* changed,
                                                    uint32_t* groupMask, int32_t group, int32_t element)
{
    if (!mCollector)
        return nullptr;
    CAudioParamProcessUser* user = mCollector->allocUser();
    user->param = this;
    user->changed = changed;
    user->groupMask = groupMask;
    user->group = group;
    user->element = element;
    user->next = nullptr;

    platform::CSpinLockGuard guard(mCollector->mUserPoolLock);
    user->previous = mLastUser;
    if (mLastUser)
        mLastUser->next = user;
    else
        mFirstUser = user;
    mLastUser = user;

    uint32_t mask = 0;
    if (mProcessValues.isLayoutValid()) {
        const int32_t groups = mProcessValues.groupCount();
        if (group == -1)
            mask = groups >= 32 ? ~uint32_t(0) : (uint32_t(1) << groups) - 1;
        else if (group >= 0 && group < groups)
            mask = groupBit(group);
    }
    *groupMask = mask;
    processValues = &mProcessValues;
    return user;
}

void CAudioParam::removeProcessUser(CAudioParamProcessUser* user)
{
    if (!user || user->param != this || !mCollector)
        return;
    {
        platform::CSpinLockGuard guard(mCollector->mUserPoolLock);
        if (user->previous)
            user->previous->next = user->next;
        else
            mFirstUser = user->next;
        if (user->next)
            user->next->previous = user->previous;
        else
            mLastUser = user->previous;
    }
    mCollector->freeUser(user);
}

void CAudioParam::applyToProcessValues(const CAudioParamChange& change)
{
    mProcessValues.applyChange(change);
    raiseUserFlags(change);
}

void CAudioParam::raiseUserFlags(const CAudioParamChange& change) const noexcept
{
    const bool layoutRecord = change.group == CAudioParamChange::kLayoutGroup;
    const bool standsForEveryGroup = change.layout.singleGroup && change.group == 0;
    const bool standsForEveryElement = change.layout.singleElement && change.elementStart == 0;
    const int64_t end = int64_t(change.elementStart) + change.elementCount;
    for (CAudioParamProcessUser* user = mFirstUser; user; user = user->next) {
        if (!layoutRecord) {
            if (user->group != -1 && user->group != change.group && !standsForEveryGroup)
                continue;
            if (user->element != -1 && !standsForEveryElement &&
                (user->element < change.elementStart || (!change.resize && user->element >= end)))
                continue;
        }
        *user->changed = 1;
        *user->groupMask = layoutRecord ? ~uint32_t(0) : groupBit(change.group);
    }
}

} // namespace zek
