#pragma once
// The parameter lock and what travels out of it.
//
// Parameter values change on several threads (automation on the host's audio thread; the
// editor, presets and undo on the main thread) and the processing graph reads them on
// the audio thread. Three mechanisms keep that safe without the graph ever waiting on a
// parameter mutex:
//
// - CAudioParamLock: the recursive mutex of one parameter, plus a count of held locks in
//   the parameter's collector. Listeners' deferred updates are delivered only when the
//   last lock anywhere in the instance is released, outside every lock. Registries hold
//   the count up across whole preset operations with CAudioParamRegistryHold.
// - Deferred updates {listener, index, value}: what listeners that must call out (host
//   updates, app-data writes) queue in the collector while a change is under way
//   (CAudioParamCollector::queueUpdate). The releasing thread delivers them in queue
//   order; while it delivers, releases on other threads only count down and what they
//   queue meanwhile goes out in the delivering thread's next round.
// - Audio change lists: owned copies of value changes (CAudioParamQueuedChange) on their
//   way from the changing thread to the audio thread, which applies them to the
//   parameters' process values (CAudioParamCollector::applyAudioChanges). While the host
//   does not process audio, repeated changes of one range merge into one copy.
//
// Lock order: the collector's spin lock is held for a few instructions and never while
// waiting for anything else; the parameter mutex is taken after it is released. A
// thread that holds a parameter mutex may take the environment's spin lock (queueing for
// the audio thread) and the collector's spin lock (queueing updates, locking another
// parameter). Registries take their hold before any parameter lock.

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Core/CArray.h"
#include "Core/CValueBuffer.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioParam;
class CAudioParamCollector;

namespace platform {
class CRecursiveMutex;
}

// ---- locks ---------------------------------------------------------------------------------

// The scoped parameter lock, kept on the caller's stack. An outermost lock counts up the
// collector's parameter lock count (under its spin lock), then takes the parameter's
// mutex (blocking). A lock built with an outer lock joins it: it takes and releases
// nothing, and only records the outermost lock as its root. Operations that take an
// outer lock argument join it when given, else lock for themselves.
//
// release (or the destructor, when release was not called) unlocks the mutex, then ends
// the hold on the collector, which delivers the deferred updates when no lock and no
// registry hold is left in the instance. Any thread (host automation takes it on the
// audio thread); the graph itself never does: it reads process values only.
//
// Parameters that a parameter filter reads or writes (CAudioParam::isFilterLinked) are
// guarded by the collector's filter mutex in place of their own: one mutex for every
// such parameter of the instance. A filter's run locks its other parameters inside the
// lock of the change that triggered it; with a mutex per parameter two threads changing
// two sources of one filter at once would each hold one source and wait for the other.
// One mutex per instance rather than per filter: filters that share a parameter would
// otherwise take their mutexes in the order changes arrive, and deadlock the same way
// one level up.
class CAudioParamLock
{
public:
    // An empty lock: holds and joins nothing until lock is called.
    CAudioParamLock() noexcept : mParam(nullptr), mRoot(nullptr), mMutex(nullptr) {}
    CAudioParamLock(CAudioParam* param, CAudioParamLock* outer) : CAudioParamLock() { lock(param, outer); }
    ~CAudioParamLock() { release(); }
    CAudioParamLock(const CAudioParamLock&) = delete;
    CAudioParamLock& operator=(const CAudioParamLock&) = delete;

    // Takes the lock of param, or joins outer when given (see above). The lock must be
    // empty or released. A null param without outer stays empty.
    void lock(CAudioParam* param, CAudioParamLock* outer);
    // Nothing for a joined lock or a second call.
    void release();

    CAudioParam* param() const noexcept { return mParam; }
    // The outermost lock this one joined; null for an outermost lock.
    CAudioParamLock* root() const noexcept { return mRoot; }
    // True while this lock holds its parameter's mutex (an outermost lock not released).
    bool isHeld() const noexcept { return mMutex != nullptr; }

private:
    friend class CAudioParamLockArray;

    CAudioParam* mParam;
    CAudioParamLock* mRoot;
    platform::CRecursiveMutex* mMutex;  // the mutex held, null when none
};

// A registry's hold over a preset or bank operation: counts up the collector's registry
// lock count, then takes the registry's mutex. Updates queued by every parameter change
// in between are delivered once, when the hold is released (after the registry mutex is
// unlocked). Any thread but the audio thread.
class CAudioParamRegistryHold
{
public:
    CAudioParamRegistryHold(CAudioParamCollector& collector, platform::CRecursiveMutex& registryMutex);
    ~CAudioParamRegistryHold() { release(); }
    CAudioParamRegistryHold(const CAudioParamRegistryHold&) = delete;
    CAudioParamRegistryHold& operator=(const CAudioParamRegistryHold&) = delete;

    // Nothing on a second call.
    void release();

private:
    CAudioParamCollector& mCollector;
    platform::CRecursiveMutex& mMutex;
    bool mHeld;
};

// The locks a change will take, taken up front without waiting, for a thread that must
// not wait for another (host automation on the audio thread): tryAdd takes one more
// mutex, or answers false when another thread holds it; a mutex already in the set is
// not taken again. While the set holds anything it also holds a parameter lock count in
// the collector (begin), so that the updates queued by the change are delivered only
// when release has unlocked every mutex, outside them all. The change itself then locks
// as usual: every lock it takes re-enters a mutex of the set and so never waits. The
// destructor releases what is still held.
class CAudioParamTryLocks
{
public:
    explicit CAudioParamTryLocks(CAudioParamCollector* collector) noexcept : mCollector(collector) {}
    ~CAudioParamTryLocks() { release(); }
    CAudioParamTryLocks(const CAudioParamTryLocks&) = delete;
    CAudioParamTryLocks& operator=(const CAudioParamTryLocks&) = delete;

    // Takes mutex without waiting; false when another thread holds it.
    bool tryAdd(platform::CRecursiveMutex& mutex);
    // Unlocks every mutex, last taken first, then ends the hold (delivering the
    // deferred updates when nothing else is held in the instance).
    void release();

private:
    CAudioParamCollector* mCollector;
    bool mHolding = false;
    CArray<platform::CRecursiveMutex*> mHeld;
};

// ---- deferred updates ----------------------------------------------------------------------

// What receives a deferred update: called on the thread that releases the outermost lock,
// outside every parameter lock and spin lock, so it may take locks and change parameters
// (its own changes are delivered in a later round of the same delivery).
class CAudioParamDeferredListener
{
public:
    virtual ~CAudioParamDeferredListener() = default;
    virtual void onDeferredUpdate(uint32_t index, double value) = 0;
};

struct CAudioParamDeferredUpdate
{
    CAudioParamDeferredListener* listener = nullptr;
    uint32_t index = 0;
    double value = 0.0;
};

// The updates queued since the last delivery, in order. A pool block; the entries grow
// past the inline ones into a pool block of their own.
class CAudioParamDeferredUpdateBatch : public CZekMemAllocator
{
public:
    void add(const CAudioParamDeferredUpdate& update) { mUpdates.add(update); }
    int32_t count() const { return mUpdates.count(); }
    // Calls every listener in queue order.
    void deliver() const;

private:
    CArray<CAudioParamDeferredUpdate> mUpdates;
};

// ---- changes for the audio thread ------------------------------------------------------------

// An owned copy of one change: its values, and for string and raw data the items its ids
// name, copied under new ids of the copy's own set. change.values points at the owned
// values (null without elements) and change.data at the owned set. A pool object.
class CAudioParamQueuedChange : public CZekMemAllocator
{
public:
    CAudioParamQueuedChange(CAudioParam* param, const CAudioParamChange& source);
    CAudioParamQueuedChange(const CAudioParamQueuedChange&) = delete;
    CAudioParamQueuedChange& operator=(const CAudioParamQueuedChange&) = delete;

    // Folds a later change of the same parameter and group into this one, so that
    // applying the result equals applying both in order. Refused (false, nothing
    // changed) for another layout, or when a gap would lie between the two ranges and
    // the later change does not cut this one off. For string and raw data the items of
    // elements overwritten or cut off are removed and the later change's items copied in.
    // The caller checks parameter and group (and never merges layout records).
    bool merge(const CAudioParamChange& later);

    CAudioParam* param() const noexcept { return mParam; }
    const CAudioParamChange& change() const noexcept { return mChange; }
    const CAudioParamData& data() const noexcept { return mData; }

    CAudioParamQueuedChange* next = nullptr;

private:
    // Takes the values (count elements, the start within the later change's elements)
    // with their items copied from the later change's data.
    void copyElements(double* target, const CAudioParamChange& from, int32_t first, int32_t count);
    // Removes the items of the owned elements [from, to).
    void removeItems(int32_t from, int32_t to);
    // Re-points the change at the owned values.
    void pointAtValues();

    CAudioParam* mParam;
    CAudioParamChange mChange;
    CValueBuffer mValues;
    CAudioParamData mData;
};

// A singly linked list of queued changes, in order. Lists are small pool blocks owned by
// whoever holds the pointer; destroying a list frees its changes.
class CAudioParamChangeList : public CZekMemAllocator
{
public:
    CAudioParamChangeList() noexcept = default;
    CAudioParamChangeList(const CAudioParamChangeList&) = delete;
    CAudioParamChangeList& operator=(const CAudioParamChangeList&) = delete;
    ~CAudioParamChangeList() { freeChanges(); }

    void append(CAudioParamQueuedChange* change) noexcept;
    // Moves every change of other to the end of this list; other is left empty.
    void appendAll(CAudioParamChangeList& other) noexcept;
    // Unlinks the first change and returns it (null when empty).
    CAudioParamQueuedChange* takeFirst() noexcept;
    // Frees every change (items, values, record); the list stays, empty.
    void freeChanges();

    CAudioParamQueuedChange* first() const noexcept { return mFirst; }
    CAudioParamQueuedChange* last() const noexcept { return mLast; }
    bool isEmpty() const noexcept { return mFirst == nullptr; }
    int32_t count() const noexcept;
    // The list holds an operation's changes posted as a whole (a program, a state, an
    // undo step): the audio side hands the jump they make over without a click.
    bool holdsWholeChanges() const noexcept { return mWhole; }
    void markWholeChanges() noexcept { mWhole = true; }

private:
    CAudioParamQueuedChange* mFirst = nullptr;
    CAudioParamQueuedChange* mLast = nullptr;
    bool mWhole = false;
};

} // namespace zek
