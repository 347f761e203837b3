// The parameter lock, the registry hold, deferred updates and the owned copies of changes
// on their way to the audio thread.

#include "Audio/CAudioParamLock.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/Rounding.h"
#include "Platform/RecursiveMutex.h"

#include <algorithm>
#include <cstring>

namespace zek {

// ---- locks ---------------------------------------------------------------------------------

void CAudioParamLock::lock(CAudioParam* param, CAudioParamLock* outer)
{
    mParam = param;
    mRoot = nullptr;
    mMutex = nullptr;
    if (outer) {
        mRoot = outer->mRoot ? outer->mRoot : outer;
        return;
    }
    if (!param)
        return;
    // Counted before the mutex is taken, so that a release on another thread meanwhile
    // leaves the delivery to this lock's release.
    if (CAudioParamCollector* collector = param->collector())
        collector->beginHold(0);
    mMutex = param->acquireMutex();
}

void CAudioParamLock::release()
{
    if (!mMutex)
        return;
    mMutex->unlock();
    mMutex = nullptr;
    if (CAudioParamCollector* collector = mParam->collector())
        collector->flushUpdates(0);
}

bool CAudioParamTryLocks::tryAdd(platform::CRecursiveMutex& mutex)
{
    for (platform::CRecursiveMutex* held : mHeld) {
        if (held == &mutex)
            return true;
    }
    if (!mHolding && mCollector) {
        // Counted first, as a parameter lock is: a release on another thread meanwhile
        // leaves the delivery to this set's release.
        mCollector->beginHold(0);
        mHolding = true;
    }
    if (!mutex.tryLock())
        return false;
    mHeld.add(&mutex);
    return true;
}

void CAudioParamTryLocks::release()
{
    for (int32_t i = mHeld.count(); i-- > 0;)
        mHeld[i]->unlock();
    mHeld.clear();
    if (mHolding) {
        mHolding = false;
        mCollector->flushUpdates(0);
    }
}

CAudioParamRegistryHold::CAudioParamRegistryHold(CAudioParamCollector& collector, platform::CRecursiveMutex& registryMutex)
    : mCollector(collector), mMutex(registryMutex), mHeld(true)
{
    mCollector.beginHold(1);
    mMutex.lock();
}

void CAudioParamRegistryHold::release()
{
    if (!mHeld)
        return;
    mHeld = false;
    mMutex.unlock();
    mCollector.flushUpdates(1);
}

// ---- deferred updates ----------------------------------------------------------------------

void CAudioParamDeferredUpdateBatch::deliver() const
{
    for (const CAudioParamDeferredUpdate& update : mUpdates)
        update.listener->onDeferredUpdate(update.index, update.value);
}

// ---- queued changes --------------------------------------------------------------------------

namespace {

// Resizes a value buffer to count values, keeping the first min(old, new) of them.
void resizeKeeping(CValueBuffer& values, uint32_t count)
{
    if (values.count() == count)
        return;
    CValueBuffer kept;
    kept.assign(values.data(), std::min(values.count(), count));
    values.setSize(count);
    if (kept.count() > 0)
        std::memcpy(values.data(), kept.data(), size_t(kept.count()) * sizeof(double));
}

} // namespace

CAudioParamQueuedChange::CAudioParamQueuedChange(CAudioParam* param, const CAudioParamChange& source)
    : mParam(param), mChange(source)
{
    const int64_t count = source.valueCount();
    if (count > 0) {
        mValues.setSize(uint32_t(count));
        copyElements(mValues.data(), source, 0, source.elementCount);
    }
    pointAtValues();
}

void CAudioParamQueuedChange::copyElements(double* target, const CAudioParamChange& from, int32_t first, int32_t count)
{
    const int64_t size = from.layout.elementSize;
    const double* source = from.values + first * size;
    const int64_t values = count * size;
    if (!from.layout.holdsItems()) {
        if (values > 0)
            std::memcpy(target, source, size_t(values) * sizeof(double));
        return;
    }
    // An id that names no item of the source stays 0, which the stores turn into a new
    // empty item, as they do with the source's unknown id itself.
    for (int64_t i = 0; i < values; ++i)
        target[i] = from.data ? double(mData.copyItem(roundToInt32(source[i]), *from.data)) : 0.0;
}

void CAudioParamQueuedChange::removeItems(int32_t from, int32_t to)
{
    if (!mChange.layout.holdsItems())
        return;
    const int64_t size = mChange.layout.elementSize;
    for (int64_t i = from * size; i < to * size; ++i)
        mData.removeItem(roundToInt32(mValues.data()[i]));
}

void CAudioParamQueuedChange::pointAtValues()
{
    mChange.values = mChange.elementCount > 0 ? mValues.data() : nullptr;
    mChange.data = &mData;
}

bool CAudioParamQueuedChange::merge(const CAudioParamChange& later)
{
    if (!(later.layout == mChange.layout))
        return false;
    const int64_t size = mChange.layout.elementSize;
    const int32_t s1 = mChange.elementStart;
    const int32_t c1 = mChange.elementCount;
    const int32_t s2 = later.elementStart;
    const int32_t c2 = later.elementCount;

    if (s2 <= s1) {
        const int32_t d = s1 - s2;
        if (!later.resize && int64_t(s2) + c2 < s1)
            return false;  // a gap between the two ranges
        if (later.resize || int64_t(c1) + d <= c2) {
            // The later change covers (or, resizing, cuts off) everything queued here.
            removeItems(0, c1);
            mValues.setSize(uint32_t(c2 * size));
            copyElements(mValues.data(), later, 0, c2);
            mChange.elementStart = s2;
            mChange.elementCount = c2;
            if (later.resize)
                mChange.resize = true;
        } else {
            // The later elements, then what remains queued beyond them.
            const int32_t overwritten = c2 - d;
            const int32_t kept = c1 - overwritten;
            removeItems(0, overwritten);
            CValueBuffer merged;
            merged.setSize(uint32_t((c2 + kept) * size));
            copyElements(merged.data(), later, 0, c2);
            std::memcpy(merged.data() + c2 * size, mValues.data() + overwritten * size, size_t(kept * size) * sizeof(double));
            mValues.assign(merged.data(), merged.count());
            mChange.elementStart = s2;
            mChange.elementCount = c1 + d;
        }
    } else {
        if (int64_t(s2) > int64_t(s1) + c1)
            return false;  // a gap between the two ranges
        const int32_t o = s2 - s1;
        const int32_t e = o + c2;
        removeItems(o, std::min(e, c1));
        int32_t count = std::max(e, c1);
        if (later.resize) {
            // Elements beyond the later change's end are cut off: their items go too.
            if (e < c1)
                removeItems(e, c1);
            count = e;
            mChange.resize = true;
        }
        resizeKeeping(mValues, uint32_t(count * size));
        copyElements(mValues.data() + o * size, later, 0, c2);
        mChange.elementCount = count;
    }
    pointAtValues();
    return true;
}

// ---- lists ------------------------------------------------------------------------------------

void CAudioParamChangeList::append(CAudioParamQueuedChange* change) noexcept
{
    change->next = nullptr;
    if (mLast)
        mLast->next = change;
    else
        mFirst = change;
    mLast = change;
}

void CAudioParamChangeList::appendAll(CAudioParamChangeList& other) noexcept
{
    if (!other.mFirst)
        return;
    if (mLast)
        mLast->next = other.mFirst;
    else
        mFirst = other.mFirst;
    mLast = other.mLast;
    other.mFirst = other.mLast = nullptr;
}

CAudioParamQueuedChange* CAudioParamChangeList::takeFirst() noexcept
{
    CAudioParamQueuedChange* change = mFirst;
    if (change) {
        mFirst = change->next;
        if (!mFirst)
            mLast = nullptr;
        change->next = nullptr;
    }
    return change;
}

void CAudioParamChangeList::freeChanges()
{
    while (CAudioParamQueuedChange* change = takeFirst())
        delete change;
}

int32_t CAudioParamChangeList::count() const noexcept
{
    int32_t n = 0;
    for (const CAudioParamQueuedChange* change = mFirst; change; change = change->next)
        ++n;
    return n;
}

} // namespace zek
