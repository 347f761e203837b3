#pragma once
// CAudioVizSlotManager: the process-wide table of 48 export slots through which the
// plug-in instances loaded into one host process show each other's visualisation data.
// CAudioVizSlot: one slot.
//
// An instance whose visualisation collector takes part (Audio/CAudioVizCollector.h)
// assigns each of its channel groups to a slot, owns the slot while nobody else does,
// publishes a readable name for it and pushes into it the records that other instances'
// editors listen to. Editors of any instance list the named slots (writeNames) and
// listen to a name on a slot; the owner's audio thread takes those listener changes,
// switches its source on as for a local editor, and the listening instances read the
// queued records into their own replies.
//
// A slot is free (owner -1) or owned by one instance id. Names, pending listener changes
// and the applied (active) listener counts exist whatever the owner: editors may listen
// to a free slot, and the next owner applies what waits there. A queue entry lives from
// push until all its expected readers read it, 0.75 s of the owner's stream time pass,
// the owner releases the slot or drops its data (reset), or the name loses its last
// remote listener.
//
// Slot indices are 0 to 47 everywhere; any other index addresses no slot (acquireSlot
// gives null, the others do nothing).
//
// Locks (recursive mutexes; the operations here never hold two of them at once):
//  - the table mutex: every slot's name list and the change count;
//  - a slot's data mutex: its owner, its queues and their entries, and the reference
//    counts of the records the entries hold (readers add and drop references under it);
//  - a slot's listener mutex: its pending listener changes.
// The active listener counts belong to the owner's audio thread alone; ownership passes
// through the data mutex (acquire, release), which orders one owner's use before the next.
//
// Start-up items 28 (the process mutex, guarding the table pointer and the instance
// counter) and 29 (the table pointer, null until the first collector with export slots
// asks) are filled into their slots by Audio/CAudioStaticInit; at unload the table, when
// it was made, is destroyed (its slots from the last to the first, each dropping what it
// still holds), then the process mutex.
//
// Allocation: maps, entries, names and their texts come from the framework's pool; the
// table itself is made once, by the system allocator.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CAudioVizData;
class CAudioVizSlotManager;
class CErrorList;
class COutputStream;

class CAudioVizSlot
{
public:
    static constexpr int32_t kNoOwner = -1;
    // Seconds of the owner's stream time an entry waits for its readers.
    static constexpr double kEntryLifetime = 0.75;

    // One record waiting for its readers. The entry holds one reference of the record.
    struct CEntry : CZekMemAllocator
    {
        double stamp = 0.0;  // the owner's stream time at the push
        CAudioVizData* record = nullptr;
        CArray<int32_t> readers;  // instance ids that read it
        uint32_t expectedReaders = 0;
        CEntry* next = nullptr;
        CEntry* previous = nullptr;
    };
    // One name's entries, oldest (first) to newest (last).
    struct CQueue
    {
        CEntry* first = nullptr;
        CEntry* last = nullptr;
    };
    // Listener name -> queue. A pool block, owned by whoever holds the pointer.
    struct CDataMap : CZekMemAllocator
    {
        CMap<CString, CQueue> queues;
    };
    // Listener name -> count (applied listeners) or delta (changes waiting).
    struct CListenerCounts : CZekMemAllocator
    {
        CMap<CString, int32_t> names;
    };
    // A record read out of a slot: the reader holds one reference until it gives it back
    // with releaseRead.
    struct CReadRecord
    {
        CAudioVizData* record;
        CAudioVizSlot* slot;
    };

    CAudioVizSlot() noexcept = default;
    CAudioVizSlot(const CAudioVizSlot&) = delete;
    CAudioVizSlot& operator=(const CAudioVizSlot&) = delete;
    // Drops every entry (releasing its record), the listener maps and the names, then
    // the two mutexes.
    ~CAudioVizSlot();

    // ---- the owner's audio thread ------------------------------------------------------

    // Appends an entry {stamp, record, no reader, expected readers} to the name's queue;
    // the slot takes over the caller's reference. Under the data mutex.
    void push(const CString& name, CAudioVizData* record, uint32_t expectedReaders, double stamp);
    // Drops the entries pushed before now - kEntryLifetime, read or not. The entries are
    // unlinked under the data mutex and released after it, each record under it again.
    void expire(double now);
    // Takes the pending listener changes (null when none), leaving none. Under the
    // listener mutex; the caller deletes the map.
    CListenerCounts* takePendingListeners();
    // The applied remote listeners per name, created on first use. Owner only.
    CListenerCounts& activeListeners();
    // Drops the name's queue, releasing its entries. Under the data mutex.
    void removeQueue(const CString& name);
    // Takes every queue out of the slot (null when there is none), leaving none. Under
    // the data mutex.
    CDataMap* takeData();
    // Releases every entry of a map taken out of this slot (each record under the data
    // mutex, since readers may hold references) and deletes the map. Null does nothing.
    void clearData(CDataMap* taken);

    // ---- readers (an editor thread of any instance) --------------------------------------

    // Walks the name's queue from the newest entry back, stopping at the first one this
    // reader read before. Each entry passed gives its record, with one reference added,
    // to out (newest first); an entry then read by all its expected readers leaves the
    // queue (freed after the data mutex, its own reference released under it again),
    // otherwise the reader's id is added to it.
    void readUnread(const CString& name, int32_t readerId, CArray<CReadRecord>& out);
    // Gives back the reference readUnread added. Under the data mutex.
    void releaseRead(CAudioVizData* record);

    // ---- any thread ------------------------------------------------------------------------

    // Adds a pending listener change for the owner: creates the map on first use, adds
    // the delta to the name's entry (removed when it sums to 0) or inserts it. Under the
    // listener mutex.
    void addPendingListener(const CString& name, int32_t delta);
    // The owning instance id, kNoOwner when free. Under the data mutex.
    int32_t owner();
    // Entries waiting in the name's queue. Under the data mutex.
    int32_t queuedCount(const CString& name);

private:
    friend class CAudioVizSlotManager;

    // A published name; entry 0 of a slot's list is the name shown.
    struct CName : CZekMemAllocator
    {
        int32_t instanceId = 0;
        CString name;
    };

    // The table's side, under the table mutex: the index of the instance's first name
    // entry or -1; removing it tells whether the shown name or the emptiness changed.
    int32_t findName(int32_t instanceId) const;
    bool removeNameAt(int32_t index);

    // Unlinks an entry from its queue. Caller holds the data mutex.
    static void unlink(CQueue& queue, CEntry* entry) noexcept;
    // Frees a chain of unlinked entries (through next), releasing each record under the
    // data mutex. Caller does not hold it.
    void freeEntries(CEntry* chain);

    platform::CRecursiveMutex mDataMutex;
    platform::CRecursiveMutex mListenerMutex;
    CListenerCounts* mPendingListeners = nullptr;  // under mListenerMutex
    CListenerCounts* mActiveListeners = nullptr;   // the owner's audio thread
    int32_t mOwner = kNoOwner;                      // under mDataMutex
    CArray<CName*> mNames;                          // owned, under the table mutex
    CDataMap* mData = nullptr;                      // under mDataMutex
};

class CAudioVizSlotManager
{
public:
    static constexpr int32_t kSlotCount = 48;

    static constexpr bool isSlotIndex(int32_t index) noexcept { return index >= 0 && index < kSlotCount; }

    CAudioVizSlotManager() noexcept = default;
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;
    // The slots from the last to the first, then the table mutex (member order).
    ~CAudioVizSlotManager() = default;

    // The slot, or null for an index outside 0 to 47.
    CAudioVizSlot* slot(int32_t index) noexcept { return isSlotIndex(index) ? &mSlots[index] : nullptr; }

    // The owner's audio thread. A free slot becomes the instance's and is returned; an
    // owned one (by anybody, the caller included) gives null. Under the slot's data mutex.
    CAudioVizSlot* acquireSlot(int32_t index, int32_t instanceId);
    // The owner's audio thread. Only the owner releases: the slot becomes free and its
    // queues are dropped; the instance's name is removed from the slot's list; and the
    // change count always advances, so an instance waiting for the slot retries even
    // when the owner's name went before its audio thread let go. A call by anybody else
    // changes nothing. Data mutex, then the table mutex, never both.
    void releaseSlot(int32_t index, int32_t instanceId);
    // An editor thread: a listener added (+1) or removed (-1) on the slot, waiting for
    // the owner's audio thread.
    void addPendingListener(int32_t index, const CString& name);
    void removePendingListener(int32_t index, const CString& name);

    // Replaces the names the instance publishes by names (slot index -> name): its entry
    // of every slot outside the map goes, the entry of a slot in the map is renamed or
    // appended. The change count advances when a slot's shown name (entry 0) changed or
    // its list became empty or not empty. Indices outside 0 to 47 are ignored. Under the
    // table mutex; any thread.
    void updateNames(const CMap<int32_t, CString>& names, int32_t instanceId);
    // The "export-slot-names" body: u32 number of slots with a name, then for each in
    // ascending index its index (u32) and shown name (string). Under the table mutex.
    // A failed write comes back with a frame.
    [[nodiscard]] CErrorList* writeNames(COutputStream& stream);
    // Moves whenever a slot is released and whenever the shown names change. Under the
    // table mutex.
    uint32_t changeCount();

    // ---- the process-wide table --------------------------------------------------------

    // Start-up item 28's mutex: guards the table pointer and the instance counter.
    static platform::CRecursiveMutex& processMutex();
    // The table, or null before anybody asked for it. Hold the process mutex.
    static CAudioVizSlotManager* global();
    // Under the process mutex: the table (created on the first call) and a new instance
    // id (1, 2, ... in the order of the calls).
    static CAudioVizSlotManager& join(int32_t& instanceId);

    // Start-up item 28: the process mutex; release destroys it.
    static void constructProcessMutex();
    static void releaseProcessMutex();
    // Start-up item 29: the table pointer, null; release destroys the table if it exists.
    static void constructGlobal();
    static void releaseGlobal();

private:
    platform::CRecursiveMutex mTableMutex;  // destroyed after the slots
    uint32_t mChangeCount = 0;
    CAudioVizSlot mSlots[kSlotCount];
    int32_t mInstanceCounter = 0;  // under the process mutex
};

} // namespace zek
