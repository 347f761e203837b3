// CAudioParam: the parameter record and the road of every value change.

#include "Audio/CAudioParam.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Core/CConsole.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CValueBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Rounding.h"
#include "Platform/SpinLock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zek {

namespace {

// The limit counts doubles, not elements: isWellFormed compares the end of the change times the
// element size with it. With 4 values per element, an end of 536870911 gives 2147483644 and
// passes, while 536870912 gives 2147483648 and is refused.
constexpr int64_t kMaxGroupValues = INT32_MAX;

// A change no store could take (negative positions, no element size, missing values, a
// group larger than a store holds) reaches nobody: not the stores, the audio side, the
// listeners or the filters. Widening would otherwise shift by a negative amount and
// copies would read values that are not there.
bool isWellFormed(const CAudioParamChange& change) noexcept
{
    // Negative groups are refused here, so the -1 that the reset and load methods take for all
    // groups has to be split into single groups before a change is applied.
    if (change.group < 0 || change.elementStart < 0 || change.elementCount < 0 || change.layout.elementSize < 1)
        return false;
    // The sum is formed in 64 bits because start and count may each be close to INT32_MAX. In 32
    // bits, 2147483647 + 1 would overflow before the limit could catch it.
    const int64_t end = int64_t(change.elementStart) + change.elementCount;
    if (end * change.layout.elementSize > kMaxGroupValues)
        return false;
    // A null pointer is accepted for an empty change, which is what makeChange builds for a count
    // of 0 and how a group is emptied.
    return change.elementCount == 0 || change.values != nullptr;
}

// How deep filter runs nest on this thread, and whether the cut at kMaxFilterDepth has
// been reported since the outermost run began.
thread_local int32_t tFilterDepth = 0;
thread_local bool tFilterCutReported = false;

} // namespace

// Compares character by character, so case matters. An empty prefix matches any name, and the
// length test comes first so that charAt stays inside both strings.
bool CAudioParam::nameBeginsWith(const CString& name, const CString& prefix) noexcept
{
    if (prefix.length() > name.length())
        return false;
    for (int32_t i = 0; i < prefix.length(); ++i) {
        if (name.charAt(i) != prefix.charAt(i))
            return false;
    }
    return true;
}

// Only the pointers are kept, so the collector and the name must outlive their use here. Without a
// collector a change is still stored and filtered, but no listener hears of it and the audio side
// gets it only through a change list in the context.
void CAudioParam::adopt(CAudioParamCollector* collector, const CString* name) noexcept
{
    mCollector = collector;
    mName = name;
}

// ---- changing -----------------------------------------------------------------------------

void CAudioParam::applyChange(const CAudioParamChange& change, CAudioParamLock* outerLock,
                              const CAudioParamChangeContext& context)
{
    // A refused change returns silently, before the lock is taken, so callers get no sign that
    // nothing was stored.
    if (!isWellFormed(change))
        return;
    // A change without a sender is sent again under this record's own address. The copy is needed
    // because the change is const, and the second pass has a sender, so the recursion ends after
    // one step.
    if (!change.sender) {
        CAudioParamChange named = change;
        named.sender = this;
        applyChange(named, outerLock, context);
        return;
    }
    // One lock spans both the write and the announcement, so two threads changing this record
    // cannot have their announcements made in a different order from their writes.
    CAudioParamLock lock(this, outerLock);
    // The layout group carries the default elements instead of a numbered group, so there is no
    // group end to measure a gap against.
    if (change.group != CAudioParamChange::kLayoutGroup) {
        const int32_t groupEnd = mValues.elementCount(change.group);
        // A start equal to the end is a plain append. Only a start beyond it leaves a gap: with 3
        // elements held, a change at 3 goes straight on, and one at 5 has to supply elements 3 and
        // 4 as well.
        if (change.elementStart > groupEnd) {
            // applyWidened comes back through applyChange with a start that equals the group end,
            // and that call does the write and the announcement. Going on from here would do both
            // a second time.
            applyWidened(change, groupEnd, lock, context);
            lock.release();
            return;
        }
    }
    // The store is written first, so the registry, listeners and filters reached from announce
    // already find the new values in this record.
    writeValues(change, context);
    announce(change, lock, context);
    lock.release();
}

// Tells the rest of the system about a change that the store already holds; it writes nothing to
// mValues itself. The caller must hold the lock. load calls it directly because it replaces the
// groups without going through applyChange.
void CAudioParam::announce(const CAudioParamChange& change, CAudioParamLock& lock,
                           const CAudioParamChangeContext& context, bool toRegistry)
{
    forwardToAudio(change, context);
    // mRegistry is set by bindDef for selector parameters only, so for other parameters this step
    // does nothing.
    if (mRegistry && toRegistry)
        mRegistry->onParamChanged(change, context);
    notifyListeners(change, lock, context);
    runFilters(change, lock, context);
}

void CAudioParam::runFilters(const CAudioParamChange& change, CAudioParamLock& lock,
                             const CAudioParamChangeContext& context)
{
    if (mFilters.isEmpty())
        return;
    // The depth is counted per thread and across records, because a filter may change another
    // parameter whose own filters then run. A chain that leads back to this record is cut here
    // instead of recursing without end; the value itself has been stored and announced by then.
    if (tFilterDepth >= kMaxFilterDepth) {
        if (!tFilterCutReported) {
            // The flag allows one console line for each outermost run, however many branches of
            // the chain reach the limit.
            tFilterCutReported = true;
            printLine(CString("Parameter filters nest deeper than ") + CString::fromInt(kMaxFilterDepth) +
                      " levels: the change is applied without its filters.");
        }
        return;
    }
    ++tFilterDepth;
    // By index: a filter's run may attach nothing here, but the list is re-read in case
    // a nested change of this record grew it.
    for (int32_t i = 0; i < mFilters.count(); ++i)
        mFilters[i]->run(&lock, change, context);
    if (--tFilterDepth == 0)
        tFilterCutReported = false;
}

// Turns a change that starts beyond the group's end into one that starts exactly there. With 2
// elements held and one value set at element 5, the gap is 3 and the wide change covers elements 2
// to 5. Its end is the same as before, so it still meets the size limit of isWellFormed.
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
    // Defaults are used only when the store and the change share a layout; with another element
    // size the offsets below would pick values from the wrong elements.
    const int32_t defaultCount = mValues.isLayoutValid() && mValues.layout() == change.layout ? mValues.defaultElementCount() : 0;
    for (int32_t i = 0; i < gap; ++i) {
        double* target = values.data() + i * size;
        if (defaultCount == 0) {
            std::memset(target, 0, size_t(size) * sizeof(double));
            continue;
        }
        // The default is chosen by position in the group, not in the gap. With a group end of 2, a
        // gap of 3 and 4 defaults, the new elements 2 and 3 take defaults 2 and 3, and element 4
        // takes default 0.
        const int32_t element = groupEnd + i;
        const double* source = defaults.data() + (element < defaultCount ? element : 0) * size;
        for (int64_t k = 0; k < size; ++k)
            target[k] = holdsItems ? double(items.copyItem(roundToInt32(source[k]), mValues.data())) : source[k];
    }
    // The caller's values follow the gap. With a gap of 3 and 2 values per element they begin at
    // index 6 of the buffer.
    if (change.elementCount > 0)
        std::memcpy(values.data() + gap * size, change.values, size_t(change.valueCount()) * sizeof(double));

    // The copied change still points at the caller's values and items; both are redirected to the
    // local buffers, since the gap's item ids exist only in the local item store.
    wide.values = values.data();
    if (holdsItems)
        wide.data = &items;
    applyChange(wide, &lock, context);
}

// A result other than null also promises that mName is set; writeValues and load dereference it on
// that ground. Null means that the change goes ahead unrecorded.
CAudioParamUndoData* CAudioParam::undoStepFor(const CAudioParamChangeContext& context) const noexcept
{
    // Undo covers the values that presets and the host state keep: storable and
    // persistent parameters.
    if (!context.undoStep || !mName || !mInfo || !(mInfo->isStorable() || mInfo->isPersistent()))
        return nullptr;
    return context.undoStep;
}

void CAudioParam::writeValues(const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    CAudioParamUndoData* step = undoStepFor(context);
    if (!step) {
        mValues.applyChange(change);
        return;
    }
    // Both record calls read the group out of mValues itself, so one has to come before the write
    // and the other after it. Swapped, the step would hold the same values twice and undo would
    // change nothing.
    CAudioParamUndo::recordBefore(*step, *mName, change.group, mValues, false);
    mValues.applyChange(change);
    CAudioParamUndo::recordAfter(*step, *mName, change.group, mValues, false);
}

void CAudioParam::forwardToAudio(const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    // A change list in the context takes precedence over the collector: the change is then
    // collected there and context.direct is not consulted. With neither a list nor a collector the
    // audio side hears nothing.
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
    // The update lives on this stack frame and points to the caller's change, lock and context, so
    // its address is good only until notify returns.
    CAudioParamUpdate update;
    update.sender = change.sender;
    // The record's address serves as the key, which tells updates of different parameters apart
    // without comparing names.
    update.key = int64_t(reinterpret_cast<intptr_t>(this));
    update.param = this;
    update.change = &change;
    update.lock = &lock;
    update.context = &context;
    mCollector->notify(&update);
}

// Replaces the whole group by one value, because resize makes the group end with the change: a
// group of 4 elements is left with 1. If the layout is not a single float per element, the call
// has no effect.
void CAudioParam::setValue(int32_t group, void* sender, CAudioParamLock* outerLock, double value)
{
    // The lock is taken before the layout is read, so the layout tested is still the one in force
    // when the change is applied.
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
    // A change carries numbers only, so the text goes into a private item store and its id travels
    // as the value. The id means something only together with this store, which is why both are
    // passed on.
    CAudioParamData items;
    const int32_t id = items.addString(text);
    applyItemChange(group, element, kAudioParamDataString, id, items, sender, outerLock, context);
}

void CAudioParam::setRawValue(int32_t group, int32_t element, const CDataBuffer& bytes, void* sender,
                              CAudioParamLock* outerLock, const CAudioParamChangeContext& context)
{
    // Works like setStringValue, with a copy of the bytes as the item.
    CAudioParamData items;
    const int32_t id = items.addRawCopy(bytes);
    applyItemChange(group, element, kAudioParamDataRaw, id, items, sender, outerLock, context);
}

void CAudioParam::applyItemChange(int32_t group, int32_t element, int32_t dataType, int32_t itemId,
                                  const CAudioParamData& items, void* sender, CAudioParamLock* outerLock,
                                  const CAudioParamChangeContext& context)
{
    CAudioParamLock lock(this, outerLock);
    // The description decides here, not the store's layout: a record that is not yet bound, or
    // whose type or element size does not fit, ignores the call.
    if (mInfo && mInfo->layout().dataType == dataType && mInfo->layout().elementSize == 1) {
        // The id travels as a double, which represents every 32-bit integer exactly.
        const double id = itemId;
        CAudioParamChange change;
        change.group = group;
        change.elementStart = element;
        change.elementCount = 1;
        // The other elements of the group stay as they are. An element beyond the end is allowed
        // and goes through applyWidened, so setting element 3 of a group that holds one string
        // also creates elements 1 and 2.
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
    // The mutex returned has to be the one unlocked; for a filter-linked record it is the
    // collector's and not mMutex. The text is copied out while it is held, and stays empty for
    // parameters that are not strings.
    platform::CRecursiveMutex* mutex = acquireMutex();
    CString text;
    if (mInfo && mInfo->layout().dataType == kAudioParamDataString)
        text = mValues.stringValue(group, element);
    mutex->unlock();
    return text;
}

platform::CRecursiveMutex* CAudioParam::acquireMutex() noexcept
{
    // Records linked by filters share the collector's filter mutex, so a change that runs from one
    // to the next stays under a single mutex. An unlinked record uses its own.
    auto guarding = [this]() { return isFilterLinked() && mCollector ? &mCollector->filterMutex() : &mMutex; };
    platform::CRecursiveMutex* mutex = guarding();
    mutex->lock();
    // The first choice was made without holding any mutex, so it is made again now that one is
    // held.
    if (platform::CRecursiveMutex* now = guarding(); now != mutex) {
        // A filter linked the record while this thread waited for its own mutex. That
        // mutex is held here once only: the attachment links a record while holding it.
        mutex->unlock();
        mutex = now;
        mutex->lock();
    }
    return mutex;
}

// The trying counterpart of acquireMutex. Mutexes go into the caller's set, and nothing is taken
// out again here: after a false result the set may still hold what was added before, and the
// caller has to deal with it.
bool CAudioParam::tryLockGuard(CAudioParamTryLocks& locks)
{
    auto guarding = [this]() { return isFilterLinked() && mCollector ? &mCollector->filterMutex() : &mMutex; };
    platform::CRecursiveMutex* mutex = guarding();
    if (!locks.tryAdd(*mutex))
        return false;
    // A filter may have linked the record meanwhile (see acquireMutex).
    if (platform::CRecursiveMutex* now = guarding(); now != mutex)
        return locks.tryAdd(*now);
    return true;
}

// Gathers what a change of this record needs in a fixed order: the record's guard, the
// notification mutex, then the registry's selection. The guard comes first because mRegistry is
// read under it. A missing collector or registry counts as success.
bool CAudioParam::tryLockChange(CAudioParamTryLocks& locks)
{
    if (!tryLockGuard(locks))
        return false;
    if (mCollector && !locks.tryAdd(mCollector->notifyMutex()))
        return false;
    return !mRegistry || mRegistry->tryLockSelection(locks);
}

void CAudioParam::bindDef(const CAudioParamInfo* info, CAudioParamLock* outerLock, const CAudioParamChangeContext& context)
{
    if (!info)
        return;
    CAudioParamLock lock(this, outerLock);
    // Binding a description of the same name and layout again is a no-op. Without this return the
    // loop below would apply the defaults over the current values each time.
    if (mInfo && mInfo->name() == info->name() && mInfo->layout() == info->layout()) {
        lock.release();
        return;
    }
    // The description is referenced and not copied, so it must stay alive while this record is
    // bound to it.
    mInfo = info;
    // Only a selector (one float value per element) can pick an enumerated registry's
    // presets.
    mRegistry = nullptr;
    const CAudioParamLayout& layout = info->layout();
    // The cast gives null both when no object has that name and when the object found is not a
    // registry; the parameter then works without one.
    if (mCollector && !info->registryName().isEmpty() && layout.elementSize == 1 &&
        layout.dataType == kAudioParamDataFloat)
        mRegistry = dynamic_cast<CAudioParamRegistry*>(mCollector->findObject(info->registryName()));

    const CAudioParamStorage& defaults = info->defaultValues();
    // The undo step is left out of this context on purpose, so that putting in the defaults does
    // not become something the user can undo.
    CAudioParamChangeContext defaultsContext;
    defaultsContext.audioChangeList = context.audioChangeList;
    defaultsContext.direct = context.direct;
    for (int32_t g = 0; g < defaults.groupCount(); ++g) {
        CAudioParamChange change;
        // Group 0 of the description goes in as the layout group and so sets the defaults and the
        // layout; the later groups go in under their own numbers. With 3 groups the order is
        // layout group, 1, 2, and it has to start with the layout that the others rely on.
        change.group = g == 0 ? CAudioParamChange::kLayoutGroup : g;
        change.elementStart = 0;
        change.elementCount = defaults.elementCount(g);
        change.resize = true;
        change.sender = this;
        change.layout = info->layout();
        change.values = defaults.groupValues(g);
        change.data = &defaults.data();
        applyChange(change, &lock, defaultsContext);
        // The reset values receive the same changes, so resetValues leads back to the
        // description's defaults until load puts other reset values in their place.
        mResetValues.applyChange(change);
    }
    lock.release();
}

bool CAudioParam::findDef(const CAudioParamDefPrefix* entries, int32_t count, CAudioParamLock* outerLock,
                          const CAudioParamChangeContext& context)
{
    CAudioParamLock lock(this, outerLock);
    // A record that has a description already counts as found and is not searched for again.
    bool found = mInfo != nullptr;
    CObject* root = CObject::sharedObject();
    for (int32_t i = 0; !found && root && mName && i < count; ++i) {
        const CString& prefix = entries[i].namePrefix;
        // Entries are tried in order and the first that leads to an existing definition wins. A
        // matching prefix whose path finds nothing does not end the search.
        if (!nameBeginsWith(*mName, prefix))
            continue;
        // The name's prefix is exchanged for the path prefix: with the entry "fx:" to "defs:", the
        // name "fx:gain" is looked up as "defs:gain".
        const CString path = entries[i].defPathPrefix + mName->mid(prefix.length());
        if (const auto* def = dynamic_cast<const CAudioParamDef*>(root->findObject(path))) {
            bindDef(&def->info(), &lock, context);
            found = true;
        }
    }
    lock.release();
    return found;
}

void CAudioParam::applyClientChange(CAudioParamLock* /*outerLock*/, int32_t group, CAudioParamUndoData* undoStep)
{
    const CAudioParamInfo* info = mInfo;
    if (!info)
        return;
    static const CString kUser("User");
    CAudioParamChangeContext context;
    // The rename joins the caller's undo step, so undoing the edit can bring back the preset name
    // along with the value.
    context.undoStep = undoStep;
    // Held through the whole loop, so that no other thread can add or remove a registry while the
    // list is being walked.
    platform::CRecursiveMutexGuard guard(mRegistryListMutex);
    for (CAudioParamRegistry* registry : mRegistries) {
        CAudioParam* nameParam = registry->presetNameParam();
        // A registry is concerned if the parameter is storable, or if it is global and the
        // registry stores global parameters. For others the edit does not alter what their preset
        // holds, so the name stays.
        if (!nameParam || !(info->isStorable() || (registry->storesGlobalParams() && info->isGlobal())))
            continue;
        CAudioParamLock nameLock(nameParam, nullptr);
        const CAudioParamInfo* nameInfo = nameParam->info();
        // A name that already reads "User" is left alone; otherwise each further edit would send
        // another change to the listeners and into the undo step.
        if (nameInfo && nameInfo->layout().dataType == kAudioParamDataString &&
            !(nameParam->values().stringValue(group, 0) == kUser))
            nameParam->setStringValue(group, 0, kUser, this, &nameLock, context);
        nameLock.release();
    }
}

void CAudioParam::addToRegistryList(CAudioParamRegistry* registry)
{
    platform::CRecursiveMutexGuard guard(mRegistryListMutex);
    // A registry is listed once however often it is added, so one removal is enough to take it
    // out.
    if (mRegistries.find(registry) < 0)
        mRegistries.add(registry);
}

void CAudioParam::removeFromRegistryList(CAudioParamRegistry* registry)
{
    platform::CRecursiveMutexGuard guard(mRegistryListMutex);
    const int32_t index = mRegistries.find(registry);
    if (index >= 0)
        mRegistries.removeAt(index);
}

bool CAudioParam::isInRegistryList(CAudioParamRegistry* registry)
{
    platform::CRecursiveMutexGuard guard(mRegistryListMutex);
    // The answer holds for the moment of the call; once the mutex is released another thread may
    // change the list.
    return mRegistries.find(registry) >= 0;
}

// ---- resets and the stored form ---------------------------------------------------------------

CAudioParamChange CAudioParam::makeChange(int32_t group, int32_t start, int32_t count, bool resize,
                                          const double* values, const CAudioParamData* data) const noexcept
{
    CAudioParamChange change;
    change.group = group;
    change.elementStart = start;
    change.elementCount = count;
    change.resize = resize;
    change.sender = const_cast<CAudioParam*>(this);
    // The store's own layout is the default choice. Callers that pass values from another store,
    // such as the reset values or a loaded form, replace it afterwards so that values and layout
    // belong together.
    change.layout = mValues.layout();
    // The change only points to the values, so the caller's buffer must live until the change has
    // been applied.
    change.values = count > 0 ? values : nullptr;
    change.data = data;
    return change;
}

void CAudioParam::printLine(const CString& text) const
{
    CString line = text;
    if (mName && !mName->isEmpty())
        line = line + " // " + *mName;
    CConsole::printLine(line.toUTF8().c_str(), true);
}

void CAudioParam::resetValues(int32_t group, int32_t element, CAudioParamLock* outerLock,
                              const CAudioParamChangeContext& context, bool fromFirst)
{
    CAudioParamLock lock(this, outerLock);
    // Groups beyond the current count are not created by a reset of one group; only a group of -1
    // can bring back groups that the reset values have and the store lacks.
    if (!mInfo || group >= mValues.groupCount()) {
        lock.release();
        return;
    }
    // A group of the reset values, or an emptied group where they have none.
    auto resetGroup = [&](int32_t g) {
        // A reset group with no elements is treated like a missing one: the current group is
        // emptied.
        const bool held = mResetValues.isLayoutValid() && g < mResetValues.groupCount() && mResetValues.elementCount(g) > 0;
        CAudioParamChange change = makeChange(g, 0, held ? mResetValues.elementCount(g) : 0, true,
                                              held ? mResetValues.groupValues(g) : nullptr, &mResetValues.data());
        change.layout = mResetValues.layout();
        applyChange(change, &lock, context);
    };
    const int32_t size = mValues.layout().elementSize;
    if (group == -1) {
        // The larger count covers both sides. With 3 current groups and 1 reset group, group 0 is
        // restored and groups 1 and 2 are emptied; with the counts exchanged, groups 1 and 2 are
        // created again.
        const int32_t groups = std::max(mValues.groupCount(), mResetValues.groupCount());
        for (int32_t g = 0; g < groups; ++g)
            resetGroup(g);
    } else if (element == -1) {
        resetGroup(group);
    } else {
        // Elements missing before the one reset take their default elements, one change
        // each. The values are copied out: a change must not point into the store it
        // changes.
        CValueBuffer element1;
        // Filling starts at the first missing element. With 2 elements held and element 4 to
        // reset, elements 2 and 3 are filled first; if element 4 exists already, the loop does not
        // run.
        int32_t m = mValues.elementCount(group);
        if (mValues.isLayoutValid())
            m = std::min(m, element);
        for (; m < element; ++m) {
            // Group -1 asks the store for its default elements. If there is none to give, the
            // filling stops.
            const double* defaults = mValues.elementValues(-1, m);
            if (!defaults)
                break;
            element1.assign(defaults, uint32_t(size));
            applyChange(makeChange(group, m, 1, false, element1.data(), &mValues.data()), &lock, context);
        }
        // With fromFirst, the element takes the value of element 0 in group 0 instead of the one
        // at its own position.
        const int32_t sourceGroup = fromFirst ? 0 : group;
        const int32_t sourceElement = fromFirst ? 0 : element;
        // The reset values come first, the current default is the second choice, and if neither
        // exists the element is left alone.
        if (mResetValues.isLayoutValid() && sourceGroup < mResetValues.groupCount() && sourceElement >= 0 &&
            sourceElement < mResetValues.elementCount(sourceGroup)) {
            // Pointing straight into mResetValues is possible because applyChange writes to
            // mValues; the defaults in the other branch come from mValues and have to be copied
            // first.
            CAudioParamChange change = makeChange(group, element, 1, false,
                                                  mResetValues.elementValues(sourceGroup, sourceElement),
                                                  &mResetValues.data());
            change.layout = mResetValues.layout();
            applyChange(change, &lock, context);
        } else if (const double* defaults = mValues.elementValues(-1, sourceElement)) {
            element1.assign(defaults, uint32_t(size));
            applyChange(makeChange(group, element, 1, false, element1.data(), &mValues.data()), &lock, context);
        }
    }
    lock.release();
}

void CAudioParam::resetToDefaults(int32_t group, int32_t element, bool resize, CAudioParamLock* outerLock,
                                  const CAudioParamChangeContext& context)
{
    CAudioParamLock lock(this, outerLock);
    if (!mInfo) {
        lock.release();
        return;
    }
    const CAudioParamStorage& infoDefaults = mInfo->defaultValues();
    // The current defaults, copied out of the store they would change.
    CValueBuffer defaults;
    defaults.assign(mValues.defaultValues().data(), mValues.defaultValues().count());
    const int32_t defaultCount = mValues.defaultElementCount();
    auto resetGroup = [&](int32_t g) {
        // Only group 0 takes the default elements. Any other group is resized to nothing, so a
        // full reset leaves one filled group.
        applyChange(makeChange(g, 0, g == 0 ? defaultCount : 0, true, defaults.data(), &mValues.data()), &lock,
                    context);
    };
    if (group < 0) {
        // The loop runs at least once, so group 0 receives its defaults even if the store has no
        // group yet.
        for (int32_t g = 0; g < std::max(mValues.groupCount(), 1); ++g)
            resetGroup(g);
    } else if (element == -1) {
        // For the layout group the current defaults are themselves what is being reset, so the
        // source is the description.
        if (group == CAudioParamChange::kLayoutGroup)
            applyChange(makeChange(group, 0, infoDefaults.elementCount(0), true, infoDefaults.groupValues(0),
                                   &infoDefaults.data()),
                        &lock, context);
        else
            resetGroup(group);
    } else if (group != CAudioParamChange::kLayoutGroup) {
        if (defaultCount > 0)
            applyChange(makeChange(group, element, 1, resize, defaults.data(), &mValues.data()), &lock, context);
    } else if (element == 0) {
        // Resetting default element 0 also cuts the list to that one element. Further elements are
        // then added one by one, each at the current end.
        applyChange(makeChange(group, 0, 1, true, infoDefaults.groupValues(0), &infoDefaults.data()), &lock, context);
    } else if (element != defaultCount) {
        // The list of defaults has no gap filling, so the next index is the only one accepted
        // besides 0: with 3 defaults, 3 extends the list and 1 or 5 only prints this line.
        printLine(CString("Unexpected Element ") + CString::fromInt(element) + " (expected " +
                  CString::fromInt(defaultCount) + "), param '" + (mName ? *mName : CString()) + "'.");
    } else if (const double* values = infoDefaults.groupValues(0)) {
        const int32_t size = mInfo->layout().elementSize;
        // Past the end of the description's defaults, its element 0 is repeated. With 2 described
        // elements, extending to element 3 uses element 0.
        const bool inGroup = element < infoDefaults.elementCount(0);
        extendDefaults(values + (inGroup ? int64_t(element) * size : 0), &infoDefaults.data(), lock, context);
    }
    lock.release();
}

// Adds one element at the end of the defaults. The complete list is built and sent as one
// layout-group change, so it reaches the audio side, listeners and filters like any other. It also
// copies the current defaults before the store that holds them is changed.
void CAudioParam::extendDefaults(const double* element, const CAudioParamData* items, CAudioParamLock& lock,
                                 const CAudioParamChangeContext& context)
{
    const CAudioParamLayout& layout = mValues.layout();
    const int32_t size = layout.elementSize;
    const int32_t count = mValues.defaultElementCount();
    CValueBuffer values;
    values.setSize(uint32_t(int64_t(count + 1) * size));
    // The number of values carried over. With 2 defaults of 3 values each, 6 are copied and the
    // new element fills indexes 6 to 8 of 9.
    const uint32_t kept = uint32_t(int64_t(count) * size);
    if (kept > 0)
        std::memcpy(values.data(), mValues.defaultValues().data(), kept * sizeof(double));
    // Item ids: the current defaults' under their ids in a private copy of the current
    // items, the new element's copied in under new ids of that copy.
    CAudioParamData privateItems;
    const bool holdsItems = layout.holdsItems();
    if (holdsItems)
        privateItems.assign(mValues.data());
    for (int32_t k = 0; k < size; ++k)
        values.data()[kept + uint32_t(k)] =
            holdsItems && items ? double(privateItems.copyItem(roundToInt32(element[k]), *items)) : element[k];
    applyChange(makeChange(CAudioParamChange::kLayoutGroup, 0, count + 1, true, values.data(),
                           holdsItems ? &privateItems : &mValues.data()),
                &lock, context);
}

void CAudioParam::saveData(CDataBuffer& out, CAudioParamLock* outerLock, int32_t group)
{
    CAudioParamLock lock(this, outerLock);
    CWriteSeqBuffer buffer;
    // The name comes before the values, and readStoredForm reads in the same order; the two have
    // to be changed together. A record without a name writes an empty string, so the layout of the
    // form stays the same.
    CErrorList* error = buffer.writeString(mName ? *mName : CString());
    if (!error)
        error = mValues.save(buffer, group);
    // An error is printed and released here, as the method has no way to return it. The output
    // then receives whatever the buffer held up to that point.
    if (error) {
        CErrorList::print(error);
        CErrorList::release(error);
    }
    buffer.getData(out);
    lock.release();
}

CErrorList* CAudioParam::readStoredForm(const CDataBuffer& bytes, CAudioParamStorage& store) const
{
    // The reader takes a signed 32-bit size, so a larger buffer is read only up to INT32_MAX.
    CMemoryReader reader(bytes.data(), int32_t(std::min<uint32_t>(bytes.size(), INT32_MAX)));
    // The stored name is not compared: callers match stored entries to parameters.
    CString name;
    if (CErrorList* error = reader.readString(name))
        return ZEK_PASS_ON(error);
    // After an error the store may be partly filled, so callers pass a scratch store and discard
    // it.
    if (CErrorList* error = store.load(reader))
        return ZEK_PASS_ON(error);
    // Stored values may lie outside the ranges of the current description, so they are clamped
    // before anyone takes them over. This needs mInfo, which load has checked.
    store.clampValues(*mInfo);
    return nullptr;
}

CErrorList* CAudioParam::load(const CDataBuffer& bytes, CAudioParamLock* outerLock, bool intoResetValues,
                              const CAudioParamChangeContext& context, int32_t group, int32_t element, bool resize)
{
    CAudioParamLock lock(this, outerLock);
    // Without a description there is no layout to read by; the bytes are ignored and this does not
    // count as an error.
    if (!mInfo) {
        lock.release();
        return nullptr;
    }
    // Everything is read aside first, in the layout of the store it will reach: a
    // damaged form changes nothing and records nothing.
    CAudioParamStorage loaded;
    if (intoResetValues)
        loaded.clear(mResetValues.layout());
    else if (group == -1)
        loaded.clear(mValues.layout());
    else
        loaded.clear(mInfo->layout());
    if (CErrorList* error = readStoredForm(bytes, loaded)) {
        lock.release();
        return ZEK_PASS_ON_OBJECT(error, mName ? *mName : CString());
    }

    if (intoResetValues) {
        // Reset values change quietly: no undo record, no announcement, and the current values
        // stay.
        mResetValues.takeGroups(loaded);
    } else if (group == -1) {
        // The undo step keeps every group as it was and as it is: those the load adds as
        // new before it, those it removes as gone after it.
        CAudioParamUndoData* step = undoStepFor(context);
        // The count from before the load decides which groups appear and which vanish. If 3 groups
        // were held and 1 is loaded, group 0 is announced with its values and groups 1 and 2 are
        // announced as empty.
        const int32_t former = mValues.groupCount();
        for (int32_t g = 0; step && g < former; ++g)
            CAudioParamUndo::recordBefore(*step, *mName, g, mValues, false);
        // This replaces the groups without applyChange, which is why the undo records around it
        // and the announcements after it are made by hand.
        mValues.takeGroups(loaded);
        const int32_t groups = mValues.groupCount();
        if (step) {
            for (int32_t g = former; g < groups; ++g)
                CAudioParamUndo::recordBefore(*step, *mName, g, mValues, true);
            for (int32_t g = 0; g < groups; ++g)
                CAudioParamUndo::recordAfter(*step, *mName, g, mValues, false);
            for (int32_t g = groups; g < former; ++g)
                CAudioParamUndo::recordAfter(*step, *mName, g, mValues, true);
        }
        CValueBuffer values;
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t count = mValues.elementCount(g);
            // The copy keeps the announced values steady even if a listener or filter writes to
            // this record while announce runs.
            values.assign(mValues.groupValues(g), uint32_t(int64_t(count) * mValues.layout().elementSize));
            announce(makeChange(g, 0, count, true, values.data(), &mValues.data()), lock, context);
        }
        // Groups beyond the new count go empty on the audio side and for the listeners
        // and filters (the registry hears of the loaded groups only).
        // A selector's registry would otherwise reset the removed groups' values of the
        // parameters it selects for.
        for (int32_t g = groups; g < former; ++g)
            announce(makeChange(g, 0, 0, true, nullptr, &mValues.data()), lock, context, false);
    } else if (loaded.groupCount() == 0 || loaded.elementCount(0) == 0) {
        // A stored form without a first element stands for the defaults, with the same meaning of
        // group and element as in the call.
        resetToDefaults(group, element, resize, &lock, context);
    } else {
        const double* first = loaded.groupValues(0);
        // The stored values always come from group 0 of the form, whatever group they are loaded
        // into. This first version takes one element; the branches below adjust it.
        CAudioParamChange change = makeChange(group, element, 1, resize, first, &loaded.data());
        change.layout = loaded.layout();
        const int32_t defaultCount = mValues.defaultElementCount();
        if (element == -1) {
            change.elementStart = 0;
            change.elementCount = loaded.elementCount(0);
            change.resize = true;
            applyChange(change, &lock, context);
        } else if (group != CAudioParamChange::kLayoutGroup) {
            applyChange(change, &lock, context);
        } else if (element == 0) {
            change.resize = true;
            applyChange(change, &lock, context);
        } else if (element != defaultCount) {
            // The same rule as in resetToDefaults: a default element can be loaded at 0, which
            // restarts the list, or at the current end, which extends it.
            printLine(CString("Unexpected LoadElement ") + CString::fromInt(element) + " (expected " +
                      CString::fromInt(defaultCount) + ").");
        } else {
            extendDefaults(first, &loaded.data(), lock, context);
        }
    }
    lock.release();
    return nullptr;
}

// ---- parameter filters --------------------------------------------------------------------------

void CAudioParam::addFilter(CAudioParamFilter* filter, CAudioParamLock* outerLock)
{
    if (!filter)
        return;
    CAudioParamLock lock(this, outerLock);
    mFilters.add(filter);
    // Without a description there is nothing to pass on yet; when bindDef applies the defaults
    // later, runFilters reaches this filter in the normal way.
    if (mInfo) {
        // The filter's destinations start from the defaults and every group as they are.
        CAudioParamChangeContext direct;
        direct.direct = true;
        CValueBuffer values;
        values.assign(mValues.defaultValues().data(), mValues.defaultValues().count());
        CAudioParamChange change = makeChange(CAudioParamChange::kLayoutGroup, 0, mValues.defaultElementCount(), true,
                                              values.data(), &mInfo->defaultValues().data());
        change.layout = mInfo->layout();
        // The new filter is run by itself instead of through announce, so listeners and the
        // filters attached earlier do not see the old values again.
        filter->run(&lock, change, direct);
        for (int32_t g = 0; g < mValues.groupCount(); ++g) {
            const int32_t count = mValues.elementCount(g);
            values.assign(mValues.groupValues(g), uint32_t(int64_t(count) * mInfo->layout().elementSize));
            change = makeChange(g, 0, count, true, values.data(), &mValues.data());
            change.layout = mInfo->layout();
            filter->run(&lock, change, direct);
        }
    }
    lock.release();
}

void CAudioParam::removeFilter(CAudioParamFilter* filter, CAudioParamLock* outerLock)
{
    CAudioParamLock lock(this, outerLock);
    const int32_t index = mFilters.find(filter);
    // A filter that is not attached is ignored. Taking it out of the list does not delete it.
    if (index >= 0)
        mFilters.removeAt(index);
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
    // raiseUserFlags writes through these two pointers for as long as the user is listed, so their
    // targets must live until removeProcessUser.
    user->changed = changed;
    user->groupMask = groupMask;
    user->group = group;
    user->element = element;
    user->next = nullptr;

    // The list of users is guarded by the collector's spin lock, not by the record's mutex;
    // removeProcessUser takes the same one.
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
        // Three groups give (1 << 3) - 1 = 7, one bit each. Shifting a 32-bit value by 32 is
        // undefined, so 32 or more groups take all bits directly.
        if (group == -1)
            mask = groups >= 32 ? ~uint32_t(0) : (uint32_t(1) << groups) - 1;
        else if (group >= 0 && group < groups)
            mask = groupBit(group);
    }
    *groupMask = mask;
    // The caller receives the address of the record's process store and reads it in place, so
    // later changes show up without another call.
    processValues = &mProcessValues;
    return user;
}

void CAudioParam::removeProcessUser(CAudioParamProcessUser* user)
{
    // A user that belongs to another record is ignored, since unlinking it here would damage both
    // lists.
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
    // The user is freed only once it is out of the list, so raiseUserFlags can no longer reach it.
    mCollector->freeUser(user);
}

void CAudioParam::applyToProcessValues(const CAudioParamChange& change)
{
    // The values are applied before the flags are raised, so a user that acts on its flag finds
    // them in place.
    mProcessValues.applyChange(change);
    raiseUserFlags(change);
}

void CAudioParam::raiseUserFlags(const CAudioParamChange& change) const noexcept
{
    // A layout change can alter all groups and elements, so it skips both filters below and flags
    // every user with a full mask.
    const bool layoutRecord = change.group == CAudioParamChange::kLayoutGroup;
    // With a single-group layout, group 0 serves all groups, so users watching another group are
    // affected too. The next line does the same for elements.
    const bool standsForEveryGroup = change.layout.singleGroup && change.group == 0;
    const bool standsForEveryElement = change.layout.singleElement && change.elementStart == 0;
    const int64_t end = int64_t(change.elementStart) + change.elementCount;
    for (CAudioParamProcessUser* user = mFirstUser; user; user = user->next) {
        if (!layoutRecord) {
            if (user->group != -1 && user->group != change.group && !standsForEveryGroup)
                continue;
            // With elements 2 to 4 changed, the end is 5 and a user of element 6 is skipped. If
            // the change also resizes, the group now ends at 5 and element 6 is gone, so that user
            // is flagged as well.
            if (user->element != -1 && !standsForEveryElement &&
                (user->element < change.elementStart || (!change.resize && user->element >= end)))
                continue;
        }
        *user->changed = 1;
        *user->groupMask = layoutRecord ? ~uint32_t(0) : groupBit(change.group);
    }
}

} // namespace zek
