#pragma once
// CAudioParam: the runtime record of one named parameter of a plug-in instance, and the
// one road by which its values change. Whoever changes a value (the host, the editor, a
// preset, undo, a parameter filter, a shared parameter) describes the change as a
// CAudioParamChange and calls applyChange, which, under the parameter lock
// (Audio/CAudioParamLock.h):
//   1. widens a change that starts beyond the group's end, so that every holder sees the
//      gap filled with default elements;
//   2. writes the current values; for a storable or persistent parameter the undo step
//      of the context, if any, keeps the group before and after the write
//      (Audio/CAudioParamUndo.h);
//   3. hands a copy to the audio side: the context's audio change list, or the
//      collector's queue (merged or appended), or at once for a direct context;
//   4. tells the parameter's registry (once registries bind parameters);
//   5. tells every listener registered on the collector under this record
//      (CAudioParamUpdate);
//   6. runs the parameter filters that read this parameter (once filters exist).
// A change whose group, element start or element count is negative, whose element size
// is below 1, whose elements have no values, or whose group would outgrow a store,
// reaches nobody.
//
// Three value stores (Audio/CAudioParamStorage.h): the current values, the reset values
// (the definition's defaults after bindDef) and the process values, the copy the graph
// reads on the audio thread, written only through the collector's audio queue or a
// direct context.
//
// Records are created and owned by the collector (Audio/CAudioParamCollector.h), one per
// full name, inside its record map, and live until the collector dies. They are unbound
// (no information record) until bindDef; setting and reading string and raw values need
// the binding.
//
// Threads: every operation runs on its caller's thread under the parameter lock: an
// operation with an outer lock argument joins the given lock, or takes and releases the
// lock itself when it is null (the release delivers the deferred updates). The process
// values and the users' flags are for the graph's thread (see CAudioParamCollector).
// Allocation: changes, contexts and updates live on the stack; a widened change keeps up
// to 8 values on the stack; stores and items use the pool.

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CAudioParam;
class CAudioParamChangeList;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CDataBuffer;
class CString;

// What travels with a change. The plain context has all three fields zero.
struct CAudioParamChangeContext
{
    // The undo step being built, or null.
    CAudioParamUndoData* undoStep = nullptr;
    // A list that collects the audio copies of a whole operation (posted later with
    // CAudioParamCollector::postAudioChanges), or null for the collector's own queue.
    CAudioParamChangeList* audioChangeList = nullptr;
    // Write the process values at once (before the graph processes: instantiation, a
    // filter's binding) instead of queueing.
    bool direct = false;
};

// What the collector's listeners receive for each change of the record they are filed
// under (key: the record's address). Valid during the call only.
struct CAudioParamUpdate : CUpdateRecord
{
    CAudioParam* param = nullptr;
    const CAudioParamChange* change = nullptr;
    CAudioParamLock* lock = nullptr;  // the lock held for the change; join it to change more
    const CAudioParamChangeContext* context = nullptr;
};

// One audio-side reader of a parameter (a graph node). The record comes from the
// collector's user pool and returns to it; the flag and the mask belong to the user.
struct CAudioParamProcessUser
{
    CAudioParam* param = nullptr;
    uint8_t* changed = nullptr;   // set to 1 by a change the user must see
    uint32_t* groupMask = nullptr;  // set (not combined) to the changed group's bit
    int32_t group = -1;           // -1: every group
    int32_t element = -1;         // -1: every element
    CAudioParamProcessUser* previous = nullptr;
    CAudioParamProcessUser* next = nullptr;
};

class CAudioParam
{
public:
    // An unbound record without collector, name, values, filters or users.
    CAudioParam() noexcept = default;
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;
    ~CAudioParam() = default;

    // The bit of a group in a user's group mask: one bit per group 0 to 31; a group from
    // 32 on raises bit group mod 32 (the graph reads its bits modulo 32).
    static constexpr uint32_t groupBit(int32_t group) noexcept { return uint32_t(1) << (uint32_t(group) & 31u); }

    // ---- changing -----------------------------------------------------------------------

    // Applies one change (see the file comment). A null sender stands for this record.
    void applyChange(const CAudioParamChange& change, CAudioParamLock* outerLock, const CAudioParamChangeContext& context);
    // Sets the group to the one value {start 0, count 1, resize}: only for float data with
    // a layout; string, raw and unlaid parameters change nothing and tell nobody. Plain
    // context.
    void setValue(int32_t group, void* sender, CAudioParamLock* outerLock, double value);
    // Sets one element to a new string item: only on a bound record whose data type is
    // string {count 1, no resize}; otherwise nothing.
    void setStringValue(int32_t group, int32_t element, const CString& text, void* sender, CAudioParamLock* outerLock,
                        const CAudioParamChangeContext& context);
    // The same with a raw item (a copy of the bytes), for raw data.
    void setRawValue(int32_t group, int32_t element, const CDataBuffer& bytes, void* sender,
                     CAudioParamLock* outerLock, const CAudioParamChangeContext& context);
    // The text of the element's string item by the stores' reading rule (a missing group
    // or element reads its default element); empty unless bound with string data. Takes
    // the parameter's mutex for the read (the items are freed by writers).
    CString getStringValue(int32_t group, int32_t element);

    // Binds the definition's information record and loads its defaults: group 0 as a
    // layout record and every further group of the definition, into the current values
    // (through applyChange, with the context's audio change list and direct flag and no
    // undo) and into the reset values. Nothing when a record of the same name and layout
    // is bound already. The record must outlive this parameter.
    void bindDef(const CAudioParamInfo* info, CAudioParamLock* outerLock, const CAudioParamChangeContext& context);

    // ---- audio-side users -----------------------------------------------------------------

    // Registers a reader: a record from the collector's pool (under its user pool spin
    // lock), its group mask set from the process values as they are (0 without layout;
    // for group -1 one bit per existing group, all 32 from 32 groups on; else the group's
    // bit when the group exists), and processValues pointed at this record's process
    // values. Before the graph runs, or on the graph's thread.
    CAudioParamProcessUser* addProcessUser(const CAudioParamStorage*& processValues, uint8_t* changed,
                                           uint32_t* groupMask, int32_t group, int32_t element);
    void removeProcessUser(CAudioParamProcessUser* user);

    // ---- the record -------------------------------------------------------------------------

    CAudioParamCollector* collector() const noexcept { return mCollector; }
    // The full name (the collector's key); null before the collector adopts the record.
    const CString* name() const noexcept { return mName; }
    // Null until bindDef.
    const CAudioParamInfo* info() const noexcept { return mInfo; }
    // The stores: current and reset values under the parameter lock; process values on
    // the graph's thread.
    const CAudioParamStorage& values() const noexcept { return mValues; }
    const CAudioParamStorage& resetValues() const noexcept { return mResetValues; }
    const CAudioParamStorage& processValues() const noexcept { return mProcessValues; }
    CAudioParamProcessUser* firstUser() const noexcept { return mFirstUser; }
    CAudioParamRegistry* registry() const noexcept { return mRegistry; }
    const CArray<CAudioParamFilter*>& filters() const noexcept { return mFilters; }

    platform::CRecursiveMutex& mutex() noexcept { return mMutex; }

private:
    friend class CAudioParamCollector;

    // The collector's adoption of a new record (under the collector's mutex).
    void adopt(CAudioParamCollector* collector, const CString* name) noexcept;
    // Applies the change to the process values and raises the flags of every user it
    // concerns, in list order. The graph's thread, or before the graph runs.
    void applyToProcessValues(const CAudioParamChange& change);
    void raiseUserFlags(const CAudioParamChange& change) const noexcept;
    // Applies the change through the widened copy that starts at the group's end.
    void applyWidened(const CAudioParamChange& change, int32_t groupEnd, CAudioParamLock& lock,
                      const CAudioParamChangeContext& context);
    // The steps of one change that starts within or at the group's end.
    void writeValues(const CAudioParamChange& change, const CAudioParamChangeContext& context);
    void forwardToAudio(const CAudioParamChange& change, const CAudioParamChangeContext& context);
    void notifyListeners(const CAudioParamChange& change, CAudioParamLock& lock,
                         const CAudioParamChangeContext& context);
    // Applies a one-element item change to a bound record of that data type.
    void applyItemChange(int32_t group, int32_t element, int32_t dataType, int32_t itemId, const CAudioParamData& items,
                         void* sender, CAudioParamLock* outerLock, const CAudioParamChangeContext& context);

    platform::CRecursiveMutex mMutex;
    CAudioParamCollector* mCollector = nullptr;
    const CAudioParamInfo* mInfo = nullptr;
    const CString* mName = nullptr;
    CAudioParamStorage mValues;
    CAudioParamStorage mResetValues;
    // Filters reading this parameter (owned elsewhere), run after every change.
    CArray<CAudioParamFilter*> mFilters;
    CAudioParamProcessUser* mFirstUser = nullptr;  // under the collector's user pool spin lock
    CAudioParamProcessUser* mLastUser = nullptr;
    CAudioParamStorage mProcessValues;
    // The registry told of every change; null when none binds the record.
    CAudioParamRegistry* mRegistry = nullptr;
    // The registries this parameter belongs to (their preset names turn "User" when it
    // changes), under mRegistryListMutex.
    platform::CRecursiveMutex mRegistryListMutex;
    CArray<CAudioParamRegistry*> mRegistries;
};

} // namespace zek
