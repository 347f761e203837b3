// CAudioParamUndo: undo steps, their recording around parameter changes, and the bounded
// history that undoes and redoes them.

#include "Audio/CAudioParamUndo.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"

namespace zek {

namespace {

// Turns parameter changes into reversible records and replays them. recordBefore and recordAfter
// bracket a store write and copy the group's elements out of the store; submit then merges the
// finished step into the preceding one or appends it. setHistoryPos walks the position across the
// steps, and applyStep sends one side of each record back through the parameter. All values pass
// through keepValues, which also copies string and raw items, so a record still holds its state
// after the store has moved on. The position is shared state: submit cuts the list there, and
// moves start from it.
constexpr int32_t kLayoutGroup = CAudioParamChange::kLayoutGroup;

// What a record keeps of a group: its elements as the store holds them.
struct CGroupState
{
    int32_t count = 0;
    // Points into the store, not to a copy, so it must be used before the store changes; both
    // callers hand it to keepValues at once.
    const double* values = nullptr;
};

// The group's elements, or nothing (see recordBefore). A layout record's state is the
// default block, which is what such a record writes.
CGroupState groupState(const CAudioParamStorage& store, int32_t group, bool empty) noexcept
{
    // Without a valid layout the store's elements have no defined size, so the state counts as
    // having none.
    if (empty || !store.isLayoutValid())
        return {};
    if (group == kLayoutGroup) {
        const int32_t count = store.defaultElementCount();
        return count > 0 ? CGroupState{count, store.defaultValues().data()} : CGroupState{};
    }
    if (group < 0 || group >= store.groupCount())
        return {};
    const int32_t count = store.elementCount(group);
    // The count is tested before the pointer is fetched, so an empty group yields a null pointer
    // with count 0, and keepValues then reads nothing.
    return count > 0 ? CGroupState{count, store.groupValues(group)} : CGroupState{};
}

// Copies count elements into the buffer; for string and raw data each value's item is
// copied from source into items under a new id, which is kept instead.
void keepValues(CValueBuffer& buffer, CAudioParamData& items, const CAudioParamLayout& layout, const double* values,
                int32_t count, const CAudioParamData& source)
{
    // Values, not elements: 3 elements of size 2 give 6. The product is formed in 64 bits so that
    // it cannot overflow int32_t before the conversion.
    const uint32_t size = uint32_t(int64_t(count) * layout.elementSize);
    buffer.setSize(size);
    // Item ids travel as doubles in the value buffers, hence the rounding back to an integer. An
    // id means something only together with its own data object, so the source's id cannot simply
    // be stored.
    for (uint32_t i = 0; i < size; ++i)
        buffer.data()[i] = layout.holdsItems() ? double(items.copyItem(roundToInt32(values[i]), source)) : values[i];
}

// Removes the items the after-state names (string and raw data).
void dropAfterItems(CAudioParamUndoRecord& record)
{
    // Numeric values are no ids; rounding them and removing items by them would be meaningless.
    if (!record.layout.holdsItems())
        return;
    const uint32_t size = record.after.count();
    for (uint32_t i = 0; i < size; ++i)
        record.data.removeItem(roundToInt32(record.after.data()[i]));
}

void keepBefore(CAudioParamUndoEntry& entry, int32_t group, const CAudioParamStorage& store, bool empty)
{
    // A second change of the group in the same step must not overwrite the start: with 0.2 set to
    // 0.5 and then to 0.9, undo has to return to 0.2, not 0.5.
    if (entry.findRecord(group))
        return;
    const CGroupState state = groupState(store, group, empty);
    auto* record = new CAudioParamUndoRecord();
    record->group = group;
    // Both states are read with this layout later: it gives the element size and says whether the
    // values are item ids.
    record->layout = store.layout();
    record->beforeCount = state.count;
    record->afterCount = 0;
    keepValues(record->before, record->data, record->layout, state.values, state.count, store.data());
    entry.addRecord(record);
}

void keepAfter(CAudioParamUndoRecord& record, const CAudioParamStorage& store, bool empty)
{
    if (record.layout != store.layout())
        return;
    // Must come before keepValues, which overwrites the ids that name the old items; afterwards
    // they could no longer be found, and each further change in a gesture would leave its copies
    // behind.
    dropAfterItems(record);
    const CGroupState state = groupState(store, record.group, empty);
    record.afterCount = state.count;
    keepValues(record.after, record.data, record.layout, state.values, state.count, store.data());
}

// The steps' records are compatible when they hold the same groups, in the same order,
// with the same after count and layout.
bool sameShape(const CAudioParamUndoEntry& a, const CAudioParamUndoEntry& b) noexcept
{
    // The index-by-index comparison makes order count: groups 1, 2 against 2, 1 do not match.
    // mergeData relies on this when it pairs records by index.
    const auto& ra = a.records();
    const auto& rb = b.records();
    if (ra.count() != rb.count())
        return false;
    for (int32_t i = 0; i < ra.count(); ++i) {
        if (ra[i]->group != rb[i]->group || ra[i]->afterCount != rb[i]->afterCount || ra[i]->layout != rb[i]->layout)
            return false;
    }
    return true;
}

void applyRecord(CAudioParam& param, const CAudioParamUndoRecord& record, const CAudioParamUndoData& step, bool after,
                 const CAudioParamChangeContext& context)
{
    const int32_t count = after ? record.afterCount : record.beforeCount;
    CAudioParamChange change;
    change.group = record.group;
    change.elementStart = 0;
    change.elementCount = count;
    // Makes the change set the element count too, so a group that grew from 2 to 5 elements goes
    // back to 2 on undo.
    change.resize = true;
    change.sender = const_cast<CAudioParamUndoData*>(&step);
    change.layout = record.layout;
    change.values = count > 0 ? (after ? record.after.data() : record.before.data()) : nullptr;
    // The ids in values refer to the record's own items, so the record's data goes along as their
    // source.
    change.data = &record.data;
    param.applyChange(change, nullptr, context);
}

} // namespace

// ---- records, entries, steps, step lists -------------------------------------------------------

CAudioParamUndoRecord* CAudioParamUndoRecord::clone() const
{
    // The caller owns the result; CAudioParamUndoData::clone passes it straight to an entry.
    auto* copy = new CAudioParamUndoRecord();
    copy->group = group;
    copy->layout = layout;
    copy->beforeCount = beforeCount;
    copy->afterCount = afterCount;
    copy->before.assign(before.data(), before.count());
    copy->after.assign(after.data(), after.count());
    // The buffers above were copied number for number, which is right only because assign keeps
    // the item ids; copying item by item under new ids would break the references.
    copy->data.assign(data);
    return copy;
}

CAudioParamUndoEntry::~CAudioParamUndoEntry()
{
    for (CAudioParamUndoRecord* record : mRecords)
        delete record;
}

CAudioParamUndoRecord* CAudioParamUndoEntry::findRecord(int32_t group) const noexcept
{
    for (CAudioParamUndoRecord* record : mRecords) {
        if (record->group == group)
            return record;
    }
    return nullptr;
}

CAudioParamUndoData::CAudioParamUndoData(const CString& label, bool mergeable, int32_t mergeId)
    : mLabel(label), mMergeable(mergeable), mMergeId(mergeId)
{
}

std::unique_ptr<CAudioParamUndoData> CAudioParamUndoData::clone() const
{
    auto copy = std::make_unique<CAudioParamUndoData>(mLabel, mMergeable, mMergeId);
    for (const EntryMap::Node* node = mEntries.first(); node; node = EntryMap::next(node)) {
        // Entries cannot be copied, so an empty one is inserted under the same name and filled
        // with cloned records.
        CAudioParamUndoEntry& entry = copy->mEntries.findOrInsert(node->key)->value;
        for (const CAudioParamUndoRecord* record : node->value.records())
            entry.addRecord(record->clone());
    }
    return copy;
}

int32_t CAudioParamUndoData::recordCount() const noexcept
{
    // Counts records rather than entries, because getParamEntry can insert an entry that never
    // receives a record.
    int32_t count = 0;
    for (const EntryMap::Node* node = mEntries.first(); node; node = EntryMap::next(node))
        count += node->value.records().count();
    return count;
}

CAudioParamUndoHistory::~CAudioParamUndoHistory()
{
    dropFrom(0);
}

std::unique_ptr<CAudioParamUndoHistory> CAudioParamUndoHistory::clone() const
{
    auto copy = std::make_unique<CAudioParamUndoHistory>();
    for (const CAudioParamUndoData* step : mSteps)
        copy->mSteps.add(step->clone().release());
    copy->mPosition = mPosition;
    return copy;
}

void CAudioParamUndoHistory::dropFrom(int32_t index)
{
    // Works from the end, so no remaining step is shifted. An index at or above the count drops
    // nothing: with 4 steps, index 2 removes steps 3 and 2, index 4 none.
    while (mSteps.count() > index) {
        delete mSteps[mSteps.count() - 1];
        mSteps.setCount(mSteps.count() - 1);
    }
}

// ---- the history object ---------------------------------------------------------------------------

const char* const CAudioParamUndo::kHistoryStartLabel = "Undo history start";

CAudioParamUndo::CAudioParamUndo() = default;

CAudioParamUndo::~CAudioParamUndo()
{
    mHistory.reset();
}

CErrorList* CAudioParamUndo::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Fewer than four steps would make undo useless, so anything below five keeps four.
    const int32_t requested = getAttrInt("undo-count-max", 0);
    // An absent attribute reads as 0 and gives 4; 3 gives 4 and 5 stays 5. The limit is therefore
    // at least 4, which submit's trimming loop depends on to end.
    mMaximum = requested < 5 ? kDefaultMaximum : requested;
    return nullptr;
}

// ---- recording ------------------------------------------------------------------------------------

void CAudioParamUndo::recordBefore(CAudioParamUndoData& step, const CString& name, int32_t group,
                                   const CAudioParamStorage& store, bool empty)
{
    CAudioParamUndoEntry& entry = getParamEntry(step.entries(), name);
    keepBefore(entry, group, store, empty);
    // A layout record rewrites every group: all of them must come back on undo.
    if (group == kLayoutGroup) {
        // Has to happen before the store is rewritten, while the old groups can still be read.
        // Groups already recorded in this step are skipped by keepBefore. The empty flag concerns
        // the layout record alone, hence false here.
        for (int32_t g = 0; g < store.groupCount(); ++g)
            keepBefore(entry, g, store, false);
    }
}

void CAudioParamUndo::recordAfter(CAudioParamUndoData& step, const CString& name, int32_t group,
                                  const CAudioParamStorage& store, bool empty)
{
    // Looks up without inserting: an after-state with no before-state could not be undone, so a
    // parameter unknown to the step is left alone.
    auto* node = step.entries().find(name);
    if (!node)
        return;
    CAudioParamUndoEntry& entry = node->value;
    if (group != kLayoutGroup) {
        if (CAudioParamUndoRecord* record = entry.findRecord(group))
            keepAfter(*record, store, empty);
        return;
    }
    // The layout record's write touches the other groups too, so their after-states are taken
    // again; only the layout record itself receives the empty flag.
    for (CAudioParamUndoRecord* record : entry.records())
        keepAfter(*record, store, record->group == kLayoutGroup && empty);
}

CAudioParamUndoEntry& CAudioParamUndo::getParamEntry(CAudioParamUndoData::EntryMap& entries, const CString& name)
{
    return entries.findOrInsert(name)->value;
}

void CAudioParamUndo::listDataEntries(CAudioParamUndoData& step, CArray<CAudioParamUndoEntry::TouchedKeys*>& out)
{
    out.clear();
    using EntryMap = CAudioParamUndoData::EntryMap;
    // The pointers lead into the step's own entries, so the array must not be used after the step
    // is destroyed.
    for (EntryMap::Node* node = step.entries().first(); node; node = EntryMap::next(node))
        out.add(&node->value.touchedKeys());
}

// ---- the history ----------------------------------------------------------------------------------

void CAudioParamUndo::submit(std::unique_ptr<CAudioParamUndoData> step)
{
    if (!step)
        return;
    platform::CRecursiveMutexGuard guard(mMutex);
    // Tested before the step list is created or cut, so a gesture that changed nothing costs the
    // user no redo steps.
    if (step->recordCount() == 0)
        return;
    if (!mHistory)
        mHistory = std::make_unique<CAudioParamUndoHistory>();
    CAudioParamUndoHistory& history = *mHistory;

    // Position 0 has no step before it to merge into. The candidate is the step just before the
    // position, which is not necessarily the last in the list.
    if (history.mPosition >= 1 && step->isMergeable()) {
        CAudioParamUndoData& previous = *history.mSteps[history.mPosition - 1];
        if (previous.isMergeable() && previous.mergeId() == step->mergeId() && mergeData(previous, *step))
            return;
    }

    // With 4 steps and position 2, steps 2 and 3 go, since they started from a state the new step
    // has replaced. Position and count are equal afterwards.
    history.dropFrom(history.mPosition);
    // Trims to one below the limit to leave room for the new step: with a limit of 4 and 4 steps,
    // the oldest goes and the append makes 4 again. Removing at the front shifts the indexes, so
    // the position is set only after the append.
    while (history.mSteps.count() >= mMaximum) {
        delete history.mSteps[0];
        history.mSteps.removeAt(0);
    }
    history.mSteps.add(step.release());
    history.mPosition = history.mSteps.count();
    onHistoryChanged();
}

void CAudioParamUndo::getHistory(CStringArray& lines, int32_t& position)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    lines.clear();
    // This extra line makes line i stand for the state after i steps: with two steps there are
    // three lines, and position 0 selects the start label.
    lines.add(kHistoryStartLabel);
    position = 0;
    if (!mHistory)
        return;
    for (const CAudioParamUndoData* step : mHistory->mSteps)
        lines.add(step->label());
    position = mHistory->mPosition;
}

void CAudioParamUndo::setHistoryPos(int32_t position, bool notify)
{
    if (!mCollector)
        return;
    // The listener updates of the moves are delivered after the mutex is released: a
    // registry's name listener renames under the registry mutex, which registry
    // operations take before this one.
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    if (!mHistory)
        return;
    CAudioParamUndoHistory& history = *mHistory;
    if (position < 0 || position > history.count() || position == history.mPosition)
        return;
    // Step position - 1 is the last one applied, so undo lowers the position first and then
    // applies: from 3 to 1 it undoes step 2, then step 1. Redo below mirrors this, applying first
    // and then raising. Going one step at a time matters because each step holds only the groups
    // it touched.
    while (history.mPosition > position) {
        --history.mPosition;
        undoStep(*history.mSteps[history.mPosition], *mCollector);
    }
    while (history.mPosition < position) {
        redoStep(*history.mSteps[history.mPosition], *mCollector);
        ++history.mPosition;
    }
    if (notify)
        onHistoryChanged();
    hold.release();
}

void CAudioParamUndo::undoStep(const CAudioParamUndoData& step, CAudioParamCollector& collector)
{
    applyStep(step, collector, false);
}

void CAudioParamUndo::redoStep(const CAudioParamUndoData& step, CAudioParamCollector& collector)
{
    applyStep(step, collector, true);
}

void CAudioParamUndo::applyStep(const CAudioParamUndoData& step, CAudioParamCollector& collector, bool after)
{
    CAudioParamChangeList* list = new CAudioParamChangeList();
    // No undo step is set in this context, so replaying a step does not record into any step.
    CAudioParamChangeContext context;
    context.audioChangeList = list;
    using EntryMap = CAudioParamUndoData::EntryMap;
    for (const EntryMap::Node* node = step.entries().first(); node; node = EntryMap::next(node)) {
        CAudioParam* param = collector.getParam(node->key);
        const CAudioParamUndoEntry& entry = node->value;
        // Looked up separately because it need not be the first record: a group changed earlier in
        // the same step stands before it.
        if (const CAudioParamUndoRecord* layoutRecord = entry.findRecord(kLayoutGroup))
            applyRecord(*param, *layoutRecord, step, after, context);
        for (const CAudioParamUndoRecord* record : entry.records()) {
            if (record->group != kLayoutGroup)
                applyRecord(*param, *record, step, after, context);
        }
    }
    collector.postAudioChanges(list);
    // Posting does not hand the list over; it is still deleted here.
    delete list;
}

bool CAudioParamUndo::mergeData(CAudioParamUndoData& previous, const CAudioParamUndoData& next)
{
    using EntryMap = CAudioParamUndoData::EntryMap;
    if (previous.entries().count() != next.entries().count())
        return false;
    // The whole comparison runs before anything is written, so a mismatch in the last entry still
    // leaves previous untouched. Both maps iterate in key order, so equal sets of names line up
    // pairwise.
    for (const EntryMap::Node *p = previous.entries().first(), *n = next.entries().first(); p && n;
         p = EntryMap::next(p), n = EntryMap::next(n)) {
        if (CString::compare(p->key, n->key) != 0 || !sameShape(p->value, n->value))
            return false;
    }
    const EntryMap::Node* n = next.entries().first();
    for (EntryMap::Node* p = previous.entries().first(); p; p = EntryMap::next(p), n = EntryMap::next(n)) {
        for (int32_t i = 0; i < p->value.records().count(); ++i) {
            CAudioParamUndoRecord& target = *p->value.records()[i];
            const CAudioParamUndoRecord& from = *n->value.records()[i];
            // Old items go first, while target.after still names them. The after count needs no
            // update, since sameShape has shown it equal. If previous went from 0.2 to 0.5 and
            // next from 0.5 to 0.9, the merged step goes from 0.2 to 0.9.
            dropAfterItems(target);
            keepValues(target.after, target.data, target.layout, from.after.data(), from.afterCount, from.data);
        }
    }
    return true;
}

void CAudioParamUndo::onHistoryChanged()
{
}

std::unique_ptr<CAudioParamUndoHistory> CAudioParamUndo::takeHistory()
{
    platform::CRecursiveMutexGuard guard(mMutex);
    // Leaves the member null, which the other methods treat as an empty history; the next submit
    // creates a new list.
    return std::move(mHistory);
}

std::unique_ptr<CAudioParamUndoHistory> CAudioParamUndo::exchangeHistory(std::unique_ptr<CAudioParamUndoHistory> history)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    // The old list leaves through the return value, so if the caller discards it, its steps are
    // destroyed after this guard has been released.
    mHistory.swap(history);
    return history;
}

} // namespace zek
