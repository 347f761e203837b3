// CAudioParamFilter: binding, attachment, the run of a change and the element-wise rule.

#include "Audio/ParamFilters/CAudioParamFilter.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Audio/ParamFilters/CAudioParamLockArray.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CValueBuffer.h"

#include <algorithm>

namespace zek {

namespace {

// The count check of one list of names.
CErrorList* checkCount(int32_t given, int32_t needed, bool sources)
{
    // With needed = 2, the counts 2 to 9 pass. The sources flag only selects the wording of the
    // error.
    if (given < needed)
        return sources ? ZEK_ERROR("@zekstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined in the param filter (required %2).",
                                   CString::fromInt(given), CString::fromInt(needed))
                       : ZEK_ERROR("@zekstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 defined in the param filter (required %2).",
                                   CString::fromInt(given), CString::fromInt(needed));
    if (given > CAudioParamFilter::kMaxParams)
        return sources ? ZEK_ERROR("@zekstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in the param filter.",
                                   CString::fromInt(given))
                       : ZEK_ERROR("@zekstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 defined in the param filter.",
                                   CString::fromInt(given));
    return nullptr;
}

} // namespace

// Does nothing when a derived destructor has already detached, since mAttached is then false.
CAudioParamFilter::~CAudioParamFilter()
{
    detach();
}

CErrorList* CAudioParamFilter::init(CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                    const CStringArray& sourceNames, const CStringArray& destinationNames)
{
    // Stored before the checks, so both stay set when init fails on a count. The parameter lists
    // are replaced only after both checks pass.
    mDefinition = definition;
    mCollector = collector;
    if (CErrorList* error = checkCount(sourceNames.count(), getSrcCount(), true))
        return error;
    if (CErrorList* error = checkCount(destinationNames.count(), getDstCount(), false))
        return error;
    // Emptied so that a repeated init does not append to the old names. The lists must not change
    // while the filter is attached, because detach unhooks it from the parameters found in
    // mSources.
    mSources.clear();
    mDestinations.clear();
    for (int i = 0; i < sourceNames.count(); ++i)
        mSources.add(collector->findParam(sourceNames[i]));
    for (int i = 0; i < destinationNames.count(); ++i)
        mDestinations.add(collector->findParam(destinationNames[i]));
    return nullptr;
}

// Without sources nothing could ever trigger the filter, so it is left unattached.
void CAudioParamFilter::attach()
{
    if (mAttached || !mCollector || mSources.isEmpty())
        return;
    // The filter mutex is taken before any parameter lock, here and in detach; keeping one order
    // stops the two from waiting for each other.
    mCollector->filterMutex().lock();
    CAudioParamLockArray locks;
    for (CAudioParam* source : mSources)
        locks.add(source);
    for (CAudioParam* destination : mDestinations)
        locks.add(destination);
    // Marked while this thread holds them, so that a lock waiting meanwhile on another
    // thread sees the mark once it has the record's own mutex, and moves over to the
    // filter mutex (CAudioParam::acquireMutex).
    for (CAudioParam* source : mSources)
        source->markFilterLinked();
    for (CAudioParam* destination : mDestinations)
        destination->markFilterLinked();
    // The sources were added to locks first, so locks[i] belongs to mSources[i]; the destinations'
    // locks follow them.
    for (int32_t i = 0; i < mSources.count(); ++i)
        mSources[i]->addFilter(this, &locks[i]);
    mAttached = true;
    // The filter mutex goes first: the last lock's release delivers the deferred updates,
    // which must run outside every lock.
    mCollector->filterMutex().unlock();
    locks.releaseAll();
}

void CAudioParamFilter::detach()
{
    if (!mAttached)
        return;
    // Cleared first, so a second call, such as the one from the base destructor, returns at once.
    mAttached = false;
    // Runs of this filter hold the filter mutex: taking it waits for them to finish.
    mCollector->filterMutex().lock();
    CAudioParamLockArray locks;
    // Only the sources are locked, as attach hooked the filter into them and not into the
    // destinations.
    for (CAudioParam* source : mSources)
        locks.add(source);
    for (int32_t i = 0; i < mSources.count(); ++i)
        mSources[i]->removeFilter(this, &locks[i]);
    mCollector->filterMutex().unlock();
    locks.releaseAll();
}

// held counts the locks taken over both calls, while list.count restarts for each list.
// checkCount's limit of kMaxParams names keeps both within their arrays.
bool CAudioParamFilter::bindRecords(const CArray<CAudioParam*>& params, CParamList& list, CAudioParamLock* locks,
                                    int32_t& held, CAudioParamLock* callerLock)
{
    for (CAudioParam* param : params) {
        // Counted before the layout test, so that run also releases the lock of a parameter that
        // fails it.
        CAudioParamLock& lock = locks[held++];
        // The changed parameter is already locked by the caller, so its lock is joined; any other
        // parameter, or a null callerLock, gets a lock of its own.
        lock.lock(param, callerLock && callerLock->param() == param ? callerLock : nullptr);
        const CAudioParamStorage& values = param->values();
        // The rules read and write every element as one value: a parameter with more
        // values per element would be written past the values a rule makes.
        if (!values.isLayoutValid() || values.layout().elementSize != 1)
            return false;
        CParamRecord& record = list.records[list.count++];
        record.param = param;
        record.info = param->info();
        record.values = &values;
        record.lock = &lock;
    }
    return true;
}

void CAudioParamFilter::run(CAudioParamLock* lock, const CAudioParamChange& change,
                            const CAudioParamChangeContext& context)
{
    // Room for nine sources and nine destinations, the most init accepts.
    CAudioParamLock locks[2 * kMaxParams];
    int32_t held = 0;
    CParamList sources;
    CParamList destinations;
    // When a source fails, the destinations are not locked at all. Either way the loop below
    // releases exactly the locks that were taken.
    if (bindRecords(mSources, sources, locks, held, lock) && bindRecords(mDestinations, destinations, locks, held, lock)) {
        // A fresh context with only these two fields copied, so the undo step of the triggering
        // change is not passed on to the destinations.
        CAudioParamChangeContext filterContext;
        filterContext.audioChangeList = context.audioChangeList;
        filterContext.direct = context.direct;
        apply(sources, destinations, change, filterContext);
    }
    // Counts down from the last lock taken: held = 3 releases 2, 1, 0.
    for (int32_t i = held; i-- > 0;)
        locks[i].release();
}

double CAudioParamFilter::valueOf(const CParamRecord& record, int32_t group, int32_t element) noexcept
{
    return record.values->value(group, element);
}

const CAudioParamLayout& CAudioParamFilter::layoutOf(const CParamRecord& record) noexcept
{
    return record.info ? record.info->layout() : record.values->layout();
}

void CAudioParamFilter::apply(const CParamList& sources, const CParamList& destinations,
                              const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    const int32_t group = change.group == CAudioParamChange::kLayoutGroup ? 0 : change.group;
    const int32_t start = change.elementStart;
    // 64 bits wide, so that start + count and count * width below cannot overflow before they are
    // checked.
    int64_t count = change.elementCount;
    if (change.resize) {
        int32_t longest = 0;
        for (int32_t s = 0; s < sources.count; ++s) {
            const CAudioParamStorage& values = *sources.records[s].values;
            if (group < values.groupCount())
                longest = std::max(longest, values.elementCount(group));
        }
        // Extends the range to the end of the longest source group: start = 2 and count = 1 with a
        // longest group of 5 give count = 3, elements 2 to 4. It never shortens the range.
        if (longest > start + count)
            count = longest - start;
    }
    const int32_t width = destinations.count;
    // The table size must fit 32 bits; a larger product, or a rule without destinations, changes
    // nothing.
    if (width == 0 || count * width > INT32_MAX)
        return;

    // Row i holds destination i's values over the range.
    CValueBuffer table;
    // With two destinations and three elements the table holds six values, and destination 1's row
    // starts at index 3.
    table.setSize(uint32_t(count * width));
    double row[kMaxParams];
    for (int64_t i = 0; i < count; ++i) {
        const int32_t element = int32_t(start + i);
        // Clamped so that a rule's return value cannot lead to reading past row. Only the first
        // computed entries of row are read; the other destinations take their current value.
        const int32_t computed = std::clamp(compute(sources, group, element, row), 0, width);
        for (int32_t d = 0; d < width; ++d)
            table.data()[d * count + i] = d < computed ? row[d] : valueOf(destinations.records[d], group, element);
    }
    // Applied only after the whole table is filled, so no compute call sees a destination this
    // loop has already changed.
    for (int32_t d = 0; d < width; ++d) {
        const CParamRecord& destination = destinations.records[d];
        // The copy keeps the trigger's group, start, resize flag and sender. With count = 0 the
        // change is still applied, with null values.
        CAudioParamChange derived = change;
        derived.elementCount = int32_t(count);
        derived.layout = layoutOf(destination);
        derived.values = count > 0 ? table.data() + d * count : nullptr;
        destination.param->applyChange(derived, destination.lock, context);
    }
}

// Returning 0 makes the base apply write each destination's current values back over the range.
int32_t CAudioParamFilter::compute(const CParamList&, int32_t, int32_t, double*) const
{
    return 0;
}

// values points at the by-value parameter, so it is valid only during this call. resize goes with
// start 0 and count 1, whatever range the trigger covered.
void CAudioParamFilter::applySwitch(const CParamRecord& destination, int32_t group, double value,
                                    const CAudioParamChange& trigger, const CAudioParamChangeContext& context)
{
    CAudioParamChange change;
    change.group = group;
    change.elementStart = 0;
    change.elementCount = 1;
    change.resize = true;
    change.sender = trigger.sender;
    change.layout = layoutOf(destination);
    change.values = &value;
    change.data = nullptr;
    destination.param->applyChange(change, destination.lock, context);
}

// ---- rules that may divide --------------------------------------------------------------------

CErrorList* CAudioParamFilterDivisible::init(CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                             const CStringArray& sourceNames, const CStringArray& destinationNames)
{
    if (CErrorList* error = CAudioParamFilter::init(definition, collector, sourceNames, destinationNames))
        return ZEK_PASS_ON(error);
    // Read only after the base init succeeds; a failed init leaves the flag as it was, and a null
    // definition means false.
    mIsDivision = definition && definition->getAttrBool("is-division");
    return nullptr;
}

} // namespace zek
