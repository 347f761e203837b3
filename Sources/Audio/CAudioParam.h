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
//   4. tells the parameter's registry: the enumerated registry that a selector's
//      definition names ("param-registry"), which applies its presets by the value
//      (Audio/CAudioParamRegistry.h);
//   5. tells every listener registered on the collector under this record
//      (CAudioParamUpdate);
//   6. runs the parameter filters that read this parameter
//      (Audio/ParamFilters/CAudioParamFilter.h), inside the same lock. Filters that
//      feed each other in a circle would re-enter without end: runs nested deeper than
//      kMaxFilterDepth on one thread apply their change without running filters, and
//      the first such cut prints one console line.
// A change whose group, element start or element count is negative, whose element size
// is below 1, whose elements have no values, or whose group would outgrow a store,
// reaches nobody.
//
// Resets and the stored form: resetValues returns values to the reset values,
// resetToDefaults to the definition's defaults; saveData writes the stored form (the
// full name as a stream string, then the current values' data set of
// CAudioParamStorage::save) and load reads it back, into the current values as changes
// or silently into the reset values. The changes go through applyChange, except that a
// load of every group replaces the store at once and then passes each group through
// the steps after the write.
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
// lock itself when it is null (the release delivers the deferred updates). A record's
// own mutex guards it until a filter links it, the collector's filter mutex from then
// on. The process values and the users' flags are for the graph's thread (see
// CAudioParamCollector).
// Allocation: changes, contexts and updates live on the stack; a widened change keeps up
// to 8 values on the stack; stores and items use the pool.

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/RecursiveMutex.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CAudioParam;
class CAudioParamChangeList;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioParamTryLocks;
class CAudioParamUndoData;
class CDataBuffer;
class CErrorList;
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

// One entry of the hierarchy through which a parameter finds its definition (findDef):
// a parameter whose full name begins with namePrefix has its definition at defPathPrefix
// followed by the rest of its name, from the root of the shared tree. With {"plugin",
// "audio"}, "plugin.modMain.x" finds "audio.modMain.x". Registries keep such lists (their
// "def-name-remap" records).
struct CAudioParamDefPrefix
{
    CString namePrefix;
    CString defPathPrefix;
};

class CAudioParam
{
public:
    // Filter runs nested deeper than this on one thread apply their change without
    // running filters (a circle of filters).
    static constexpr int32_t kMaxFilterDepth = 16;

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
    // the mutex that guards the record for the read (the items are freed by writers).
    CString getStringValue(int32_t group, int32_t element);

    // Binds the definition's information record and loads its defaults: group 0 as a
    // layout record and every further group of the definition, into the current values
    // (through applyChange, with the context's audio change list and direct flag and no
    // undo) and into the reset values. Nothing when a record of the same name and layout
    // is bound already. The record must outlive this parameter. A float definition of
    // element size 1 whose "param-registry" path leads, from the collector, to a
    // CAudioParamRegistry binds that registry, which hears of every change from then on
    // (the defaults included); any other definition binds none.
    void bindDef(const CAudioParamInfo* info, CAudioParamLock* outerLock, const CAudioParamChangeContext& context);
    // True at once when a definition is bound. Otherwise tries the entries in order:
    // each whose name prefix begins the full name (character by character, either
    // width) names the path defPathPrefix + the rest of the name; the first such path
    // that leads, from the root of the shared tree, to a CAudioParamDef binds that
    // definition's record (bindDef) and gives true. False when none does. Takes or joins
    // the lock.
    bool findDef(const CAudioParamDefPrefix* entries, int32_t count, CAudioParamLock* outerLock,
                 const CAudioParamChangeContext& context);

    // A client is about to change this parameter in the group (the parameter interface
    // calls it before it applies a "change-param" value with the same undo step): every
    // plain registry this parameter belongs to whose presets hold it (a storable
    // parameter, or a global one in a registry that stores global parameters) and that
    // has a preset-name parameter shows "User" in that parameter's group, element 0,
    // unless it reads "User" already. Each name change is made under a lock of the name
    // parameter's own, with this record as sender and the step in its context. Takes the
    // registry list mutex, then each name parameter's lock. outerLock is the caller's
    // lock of this record, if any (not needed for the registry list). Unbound: nothing.
    void applyClientChange(CAudioParamLock* outerLock, int32_t group, CAudioParamUndoData* undoStep);
    // The registry list (registries whose preset names turn "User", above), under the
    // registry list mutex: a plain registry adds itself when it binds the parameter and
    // removes itself when it stops. Adding a registry listed already changes nothing.
    void addToRegistryList(CAudioParamRegistry* registry);
    void removeFromRegistryList(CAudioParamRegistry* registry);
    bool isInRegistryList(CAudioParamRegistry* registry);

    // True when name begins with prefix, character by character (either width): how
    // registries claim names and definition look-ups match their prefixes.
    static bool nameBeginsWith(const CString& name, const CString& prefix) noexcept;

    // ---- resets and the stored form -------------------------------------------------------
    //
    // All take or join the lock; changes go through applyChange with the caller's context
    // and this record as sender. An unbound record is left alone.

    // Returns values to the reset values. Nothing for a group that is neither -1 nor
    // below the current group count.
    //  - group -1: every group up to the larger of the two group counts becomes its
    //    reset group (resize); a group the reset values lack (or hold without elements)
    //    is emptied;
    //  - element -1: the same for the one group;
    //  - one element: elements missing before it are filled one change at a time with
    //    default elements, then the element takes the reset element (of group 0,
    //    element 0 with fromFirst), or the default element when the reset values lack it.
    void resetValues(int32_t group, int32_t element, CAudioParamLock* outerLock, const CAudioParamChangeContext& context,
                     bool fromFirst);
    // Returns values to the definition's defaults, or grows the defaults by one element:
    //  - group below 0: group 0 becomes the default elements, every other group is
    //    emptied (resize);
    //  - element -1: the same for the one group; group 9999 becomes a layout record of
    //    the definition's group 0;
    //  - element e of an ordinary group: element e takes default element 0 (resize as
    //    given);
    //  - group 9999, element 0: a layout record of the definition's first default element;
    //  - group 9999, element k > 0: k must equal the number of default elements; the
    //    layout record then holds them and the definition's element k of group 0 (its
    //    element 0 when it has fewer). Any other k prints "Unexpected Element %i
    //    (expected %i), param '%s'." and changes nothing.
    void resetToDefaults(int32_t group, int32_t element, bool resize, CAudioParamLock* outerLock,
                         const CAudioParamChangeContext& context);
    // The stored form of every group (group -1) or of one group into out: the full name,
    // then the data set. Never fails: a write error is printed and what was written so
    // far is returned.
    void saveData(CDataBuffer& out, CAudioParamLock* outerLock, int32_t group);
    // Reads a stored form (the name is read and not compared). Everything is read, into a
    // store aside, before anything changes: an error (the name, the data set, or a layout
    // other than the values') comes back with a frame naming the parameter and leaves the
    // parameter (and the context's undo step) as they were. Loaded values are clamped into
    // the definition's range per component.
    //  - intoResetValues: the data set replaces the reset values; nobody is told;
    //  - group -1: it replaces the current values (the undo step keeps every group before
    //    and after, groups added as new and groups removed as gone); every loaded group,
    //    and every former group beyond the new count (as an emptied group), then reaches
    //    the audio side, the registry, the listeners and the filters;
    //  - another group: the first loaded element is applied as resetToDefaults places
    //    one (element -1: the whole loaded group 0; element e; 9999 with element 0 or
    //    the next default element k, any other k printing "Unexpected LoadElement %i
    //    (expected %i)."); a data set without a first element resets to the defaults.
    // An unbound record reads nothing and changes nothing.
    [[nodiscard]] CErrorList* load(const CDataBuffer& bytes, CAudioParamLock* outerLock, bool intoResetValues,
                                   const CAudioParamChangeContext& context, int32_t group, int32_t element, bool resize);

    // ---- parameter filters ------------------------------------------------------------------

    // Appends a filter that reads this parameter and, when the record is bound, runs it
    // (direct context) for the layout record of the current defaults and then for every
    // current group, so that its destinations start up to date. Takes or joins the lock.
    void addFilter(CAudioParamFilter* filter, CAudioParamLock* outerLock);
    // Removes the first occurrence of the filter; the others keep their order.
    void removeFilter(CAudioParamFilter* filter, CAudioParamLock* outerLock);
    // True once a filter reads or writes this parameter: from then on the collector's
    // filter mutex guards it in place of its own (Audio/CAudioParamLock.h). Never
    // cleared.
    bool isFilterLinked() const noexcept { return mFilterLinked.load(std::memory_order_acquire); }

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
    // The store (the operation of the same name resets to it).
    const CAudioParamStorage& resetValues() const noexcept { return mResetValues; }
    const CAudioParamStorage& processValues() const noexcept { return mProcessValues; }
    CAudioParamProcessUser* firstUser() const noexcept { return mFirstUser; }
    CAudioParamRegistry* registry() const noexcept { return mRegistry; }
    const CArray<CAudioParamFilter*>& filters() const noexcept { return mFilters; }

    // The record's own mutex: what guards it until a filter links it.
    platform::CRecursiveMutex& mutex() noexcept { return mMutex; }
    // Locks the mutex that guards the record (its own, or the collector's filter mutex
    // once linked) and returns it; the caller unlocks it. Blocks. CAudioParamLock's
    // building block: lock through that.
    platform::CRecursiveMutex* acquireMutex() noexcept;
    // Adds to locks, without waiting, the mutex that guards the record: false when
    // another thread holds it.
    bool tryLockGuard(CAudioParamTryLocks& locks);
    // Adds to locks, without waiting, what a change of the record takes: the mutex that
    // guards it, the collector's notify mutex (its listeners) and, for a record whose
    // registry selects presets by its value, what that selection takes
    // (CAudioParamRegistry::tryLockSelection). False when another thread holds one of
    // them; what was taken stays in locks for the caller to release. A filter's other
    // records share the filter mutex, which the guard of a linked record is.
    bool tryLockChange(CAudioParamTryLocks& locks);

private:
    friend class CAudioParamCollector;
    friend class CAudioParamFilter;

    // Marks the record as linked by a filter; the attachment calls it while it holds the
    // record's own mutex (or the filter mutex, when linked already).
    void markFilterLinked() noexcept { mFilterLinked.store(true, std::memory_order_release); }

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
    // The context's undo step when this record's changes are undone (a storable or
    // persistent parameter); null otherwise.
    CAudioParamUndoData* undoStepFor(const CAudioParamChangeContext& context) const noexcept;
    void forwardToAudio(const CAudioParamChange& change, const CAudioParamChangeContext& context);
    void notifyListeners(const CAudioParamChange& change, CAudioParamLock& lock,
                         const CAudioParamChangeContext& context);
    // Step 6: every filter in order, within the nesting bound.
    void runFilters(const CAudioParamChange& change, CAudioParamLock& lock, const CAudioParamChangeContext& context);
    // The steps after the write (audio side, registry, listeners, filters), for a change
    // whose values are in the current values already; the registry only with toRegistry.
    void announce(const CAudioParamChange& change, CAudioParamLock& lock, const CAudioParamChangeContext& context,
                  bool toRegistry = true);
    // A change of this record (the sender) with the current values' layout unless given.
    CAudioParamChange makeChange(int32_t group, int32_t start, int32_t count, bool resize, const double* values,
                                 const CAudioParamData* data) const noexcept;
    // Group 9999 grown by one element: the current default elements followed by element
    // (ids of string and raw data copied from items), as one layout record.
    void extendDefaults(const double* element, const CAudioParamData* items, CAudioParamLock& lock,
                        const CAudioParamChangeContext& context);
    // "<text> // <name>" on the console (the name part only when there is a name).
    void printLine(const CString& text) const;
    // Reads a stored form's name and data set into store (which carries the layout to
    // read); clamps the values into the definition's range.
    [[nodiscard]] CErrorList* readStoredForm(const CDataBuffer& bytes, CAudioParamStorage& store) const;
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
    std::atomic<bool> mFilterLinked{false};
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
