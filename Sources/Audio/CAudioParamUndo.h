#pragma once
// The undo history of one plug-in instance, and the steps it keeps.
//
// A step (CAudioParamUndoData) is what the user undoes in one move: a gesture on a
// control, a preset activated, a program renamed. Its builder (the parameter interface
// for its clients, a registry for its preset operations) creates it, passes it in the
// change context of every change it makes (CAudioParamChangeContext::undoStep), and
// submits it when done. While a change is applied, the parameter record keeps, per
// parameter (CAudioParamUndoEntry) and per group (CAudioParamUndoRecord), the group's
// whole state before the step's first change of it and after its last one:
//
//   recordBefore   before the write: the first before-state of a group is the one kept
//   store changes
//   recordAfter    after the write: replaces the after-state
//
// Undoing a step re-applies every group's before-state as one resizing change, redoing
// its after-state, through CAudioParam::applyChange with no undo step, so each touched
// group comes back complete with its element count, and the road of a change (audio
// side, registry, listeners, filters) stays the only road. The changes of one move go to
// the audio thread in one change list.
//
// A layout record (group CAudioParamChange::kLayoutGroup) redefines the whole store: its
// record holds the default elements, and the parameter records every other group around
// it, so that undoing it brings back the old layout, defaults and groups. Moves apply an
// entry's layout record before its other records (which would otherwise be wiped by it).
//
// String and raw values are item ids; records copy the items they name into their own
// data items under new ids (CAudioParamData::copyItem), so a record owns what it restores.
//
// CAudioParamUndo (an object of the tree; the base of the parameter interface's audio
// end, which gives it its collector and reports history changes to its clients) keeps
// the submitted steps in a bounded step list (CAudioParamUndoHistory) with a position:
// steps 0 .. position - 1 can be undone, steps position .. count - 1 redone. Registries
// move whole step lists in and out (one per program, one for the A/B comparison).
//
// Attributes: "undo-count-max": the number of steps kept; below 5 (and when absent) 4.
//
// Threads and locks: the main thread (the interface's command handlers, registries,
// the host's state calls). The history's recursive mutex guards the step list; submit,
// getHistory, setHistoryPos and the step-list moves take it, and onHistoryChanged runs
// with it held. Moves take each parameter's lock inside it (lock order: the history's
// mutex, then a parameter lock) and hold the collector's update batch around it, so the
// listener updates of a move are delivered after the mutex is released. A step that is still being built is not guarded here:
// its builder serialises the changes that record into it (each recording runs under the
// lock of the parameter being changed).
// Allocation: steps, entries, records, their values and items all come from the pool;
// nothing here is for the audio thread.

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CValueBuffer.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>
#include <memory>

namespace zek {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamStorage;
class CErrorList;
class CStringArray;

// The part of one group in a step: its layout at the first change, and its elements
// before the step and after it. For string and raw data the values are ids of items in
// data, which holds copies of both sides' items.
struct CAudioParamUndoRecord : public CZekMemAllocator
{
    CAudioParamUndoRecord() noexcept = default;
    CAudioParamUndoRecord(const CAudioParamUndoRecord&) = delete;
    CAudioParamUndoRecord& operator=(const CAudioParamUndoRecord&) = delete;

    // A deep copy (the items keep their ids).
    CAudioParamUndoRecord* clone() const;

    int32_t group = 0;
    CAudioParamLayout layout;
    // Elements before the step (0 when the group did not exist or had none) and after
    // it (0 until the first after-state is recorded).
    int32_t beforeCount = 0;
    int32_t afterCount = 0;
    CValueBuffer before;  // beforeCount * layout.elementSize values
    CValueBuffer after;   // afterCount * layout.elementSize values
    CAudioParamData data;
};

// The part of one parameter in a step.
class CAudioParamUndoEntry
{
public:
    // Keys element * 256 + group, for the parameter interface only (see touchedKeys).
    using TouchedKeys = CMap<int32_t, CAudioParam*>;

    CAudioParamUndoEntry() noexcept = default;
    CAudioParamUndoEntry(const CAudioParamUndoEntry&) = delete;
    CAudioParamUndoEntry& operator=(const CAudioParamUndoEntry&) = delete;
    // Destroys the records.
    ~CAudioParamUndoEntry();

    // One record per group, in the order the groups were first changed in the step.
    const CArray<CAudioParamUndoRecord*>& records() const noexcept { return mRecords; }
    // The record of a group, or null.
    CAudioParamUndoRecord* findRecord(int32_t group) const noexcept;
    // Appends a record, which the entry owns from then on.
    void addRecord(CAudioParamUndoRecord* record) { mRecords.add(record); }

    // The groups and elements the parameter interface has begun editing under the step
    // (it sends a begin notification for each new key and an end notification for every
    // key when the step is submitted or removed). The history never reads them.
    TouchedKeys& touchedKeys() noexcept { return mTouchedKeys; }

private:
    CArray<CAudioParamUndoRecord*> mRecords;  // owned
    TouchedKeys mTouchedKeys;
};

// One step: its label in the history list, whether it may merge with the step before
// it, and the part of every parameter it touched, by full name. A pool object; its
// builder owns it until it is submitted, the history afterwards.
class CAudioParamUndoData : public CZekMemAllocator
{
public:
    using EntryMap = CMap<CString, CAudioParamUndoEntry>;

    // A step that does not merge (merge id -1).
    explicit CAudioParamUndoData(const CString& label, bool mergeable = false, int32_t mergeId = -1);
    CAudioParamUndoData(const CAudioParamUndoData&) = delete;
    CAudioParamUndoData& operator=(const CAudioParamUndoData&) = delete;
    ~CAudioParamUndoData() = default;

    // A deep copy of the label, the merge fields and the records (not the touched keys).
    std::unique_ptr<CAudioParamUndoData> clone() const;

    const CString& label() const noexcept { return mLabel; }
    void setLabel(const CString& label) { mLabel = label; }
    bool isMergeable() const noexcept { return mMergeable; }
    int32_t mergeId() const noexcept { return mMergeId; }

    EntryMap& entries() noexcept { return mEntries; }
    const EntryMap& entries() const noexcept { return mEntries; }
    // The records of every entry together; a step with none changed nothing.
    int32_t recordCount() const noexcept;

private:
    CString mLabel;
    bool mMergeable;
    int32_t mMergeId;
    EntryMap mEntries;
};

// A list of submitted steps and the position in it (0 <= position <= count). The
// history's own list belongs to the current program; registries keep the others.
class CAudioParamUndoHistory : public CZekMemAllocator
{
public:
    CAudioParamUndoHistory() noexcept = default;
    CAudioParamUndoHistory(const CAudioParamUndoHistory&) = delete;
    CAudioParamUndoHistory& operator=(const CAudioParamUndoHistory&) = delete;
    // Destroys the steps, last first.
    ~CAudioParamUndoHistory();

    // A deep copy of every step and the position (the A/B comparison's copy).
    std::unique_ptr<CAudioParamUndoHistory> clone() const;

    int32_t count() const noexcept { return mSteps.count(); }
    int32_t position() const noexcept { return mPosition; }
    const CAudioParamUndoData& step(int32_t index) const { return *mSteps[index]; }

private:
    friend class CAudioParamUndo;

    // Destroys the steps from index on, last first.
    void dropFrom(int32_t index);

    CArray<CAudioParamUndoData*> mSteps;  // owned
    int32_t mPosition = 0;
};

class CAudioParamUndo : public CObject
{
public:
    // The number of steps kept when "undo-count-max" is absent or below 5.
    static constexpr int32_t kDefaultMaximum = 4;
    // The first line of getHistory.
    static const char* const kHistoryStartLabel;

    // No collector, no step list.
    CAudioParamUndo();
    // Destroys the step list (its steps last first).
    ~CAudioParamUndo() override;

    // CObject::init (its error comes back with a frame naming this object), then reads
    // "undo-count-max".
    [[nodiscard]] CErrorList* init() override;

    // ---- recording (the parameter record, under the lock of the changed parameter) --------

    // Keeps the group's state before a change, unless the step holds a record of the
    // group already. The state is empty (no element) with empty set, without layout,
    // for a group the store does not have, or for one without elements. A layout record
    // keeps the default elements and records every group of the store as well.
    static void recordBefore(CAudioParamUndoData& step, const CString& name, int32_t group,
                             const CAudioParamStorage& store, bool empty);
    // Makes the group's state after a change the record's after-state (replacing the
    // last one and its items). Nothing when the step has no record of the group or the
    // store's layout is no longer the record's. With empty set the group counts as gone.
    // A layout record refreshes the after-state of every record of the parameter.
    static void recordAfter(CAudioParamUndoData& step, const CString& name, int32_t group,
                            const CAudioParamStorage& store, bool empty);
    // The entry of a parameter, inserted (without records or keys) when missing.
    static CAudioParamUndoEntry& getParamEntry(CAudioParamUndoData::EntryMap& entries, const CString& name);
    // The touched keys of every entry, in parameter-name order (the array is cleared).
    static void listDataEntries(CAudioParamUndoData& step, CArray<CAudioParamUndoEntry::TouchedKeys*>& out);

    // ---- the history ----------------------------------------------------------------------

    // Takes a completed step over, under the mutex:
    //  - a step without records is destroyed: no trace, no onHistoryChanged;
    //  - a mergeable step merges into the step before the position when that one is
    //    mergeable with the same merge id and touched the same groups alike (mergeData);
    //    then it is destroyed, the redo steps stay, and onHistoryChanged is not called;
    //  - otherwise the redo steps are dropped, the oldest step too when the list is full,
    //    the step is appended, the position set to the count, and onHistoryChanged called.
    void submit(std::unique_ptr<CAudioParamUndoData> step);
    // "Undo history start", then every step's label, oldest first, and the position (0
    // without a step list). Under the mutex.
    void getHistory(CStringArray& lines, int32_t& position);
    // Undoes (towards a lower position) or redoes steps one at a time until the position
    // is reached, through the collector; then, with notify, onHistoryChanged. A position
    // outside 0 .. count or equal to the current one, no step list or no collector: no
    // move. Under the mutex.
    void setHistoryPos(int32_t position, bool notify);

    // Apply every before-state (undo) or after-state (redo) of the step to the
    // parameters the collector finds or creates by name, in name order: per parameter
    // its layout record first, then its other records in order. Each is one resizing
    // change from element 0 sent by the step itself, with no undo step and one audio
    // change list for the whole step, posted at the end.
    static void undoStep(const CAudioParamUndoData& step, CAudioParamCollector& collector);
    static void redoStep(const CAudioParamUndoData& step, CAudioParamCollector& collector);

    // Folds next into previous when both touched the same parameters and, record by
    // record, the same groups with the same after count and layout: previous takes
    // next's after-states and keeps its before-states and label. False (nothing
    // changed) otherwise.
    static bool mergeData(CAudioParamUndoData& previous, const CAudioParamUndoData& next);

    // ---- for the owner and the registries ----------------------------------------------------

    // Called with the mutex held after a submit that appended a step and after a move
    // with notify; registries call it after they moved step lists. Empty here; the
    // parameter interface sends the history to its clients.
    virtual void onHistoryChanged();

    // The mutex that guards the step list; registries hold it across their moves.
    platform::CRecursiveMutex& mutex() noexcept { return mMutex; }
    // The step list (null until the first submit or after it was taken). Under the mutex.
    CAudioParamUndoHistory* history() const noexcept { return mHistory.get(); }
    // Takes the step list out (null when none), leaving none. Under the mutex (taken).
    std::unique_ptr<CAudioParamUndoHistory> takeHistory();
    // Puts a step list (or none) in place of the current one, which is returned. Under
    // the mutex (taken). onHistoryChanged is the caller's to call.
    std::unique_ptr<CAudioParamUndoHistory> exchangeHistory(std::unique_ptr<CAudioParamUndoHistory> history);

    int32_t maximum() const noexcept { return mMaximum; }
    CAudioParamCollector* collector() const noexcept { return mCollector; }

protected:
    // The derived class sets the collector through which moves apply, from its own
    // configuration, before the first move.
    void setCollector(CAudioParamCollector* collector) noexcept { mCollector = collector; }

private:
    static void applyStep(const CAudioParamUndoData& step, CAudioParamCollector& collector, bool after);

    platform::CRecursiveMutex mMutex;
    CAudioParamCollector* mCollector = nullptr;
    int32_t mMaximum = kDefaultMaximum;
    std::unique_ptr<CAudioParamUndoHistory> mHistory;  // under mMutex
};

} // namespace zek
