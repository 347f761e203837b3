#pragma once
// CAudioParamCollector ("audio:param-collector"): the owner of every parameter record
// (Audio/CAudioParam.h) of one plug-in instance, addressed by full dotted name
// ("plugin.modMain.modOutGain.gain"). The first request for a name creates its record,
// so users may find a parameter before or after its definition is bound. The host
// wrapper binds the one at "plugin.param-collector"; others reach it through their
// "param-collector" attribute. Its "env" attribute names the instance's CAudioEnv.
//
// It also keeps:
// - the state behind the parameter lock (Audio/CAudioParamLock.h): the spin lock, the
//   parameter and registry lock counts, the deferred update batch;
// - the audio change list: copies of changes waiting for the audio thread, guarded by
//   the environment's spin lock. While the environment is not active (the host does not
//   process) a new copy merges into the last one of its parameter and group; while it
//   is active copies are only appended. The graph's thread takes the whole list with
//   takeAudioChanges (a pointer swap under the spin lock), applies it outside every
//   lock with applyAudioChanges and destroys it: it never waits on a parameter mutex;
// - the pool of process user records (chunks of 256) under its own spin lock;
// - the name remappings applied by instantiation, and the shared parameters
//   (CSharedParam: a parameter mirrored in an app-data item);
// - the registries (Audio/CAudioParamRegistry.h), ordered by the length of their
//   hierarchy prefix (shorter first, registration order within a length), and the
//   active flag that lets them see records: once active, every new record is offered
//   to the enumerated registries in order until one claims it, and only when none does
//   to every other registry;
// - the filter mutex, which guards the parameters that parameter filters link.
// As a CUpdateNotifier it tells the listeners filed under a record's address of every
// change of that record (a CAudioParamUpdate, inside the change's lock).
//
// Threads: getParam, findParam, the record map and the registries under the collector's
// mutex (held while registries bind, before their own locks; a registry's preset
// operations may hold their locks while they ask for a record). Records are never removed while the
// collector lives, so a record pointer stays valid without the mutex. The remappings
// are written by instantiation and read without lock on the same thread. Changes reach
// the audio side through the environment: the collector changes values only after a
// successful init.

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CAppDataListener.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/RecursiveMutex.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CAppData;
class CAudioEnv;
class CAudioParamRegistry;

class CAudioParamCollector : public CObject, public CUpdateNotifier
{
public:
    class CSharedParam;

    // Process user records per pool chunk.
    static constexpr int32_t kUsersPerChunk = 256;

    // The create function of "audio:param-collector" (common register function).
    static CObject* create();
    CAudioParamCollector();
    // Destroys the shared parameters (last created first), the remappings, the deferred
    // batch, the user pool, the registry arrays, the records and the audio change list.
    ~CAudioParamCollector() override;

    // Runs CObject::init, then resolves "env" (required) as a CAudioEnv; errors come back
    // with a frame naming the collector.
    [[nodiscard]] CErrorList* init() override;

    // ---- records ---------------------------------------------------------------------------

    // The record of that full name, created (empty, unbound) when missing. Any thread but
    // the audio thread; takes the collector's mutex.
    CAudioParam* getParam(const CString& name);
    // getParam of the name the remappings lead to. A chain is followed at most as many
    // steps as there are remappings: one that comes back to an earlier name stops there
    // and prints one console line, and the name reached is used.
    CAudioParam* findParam(const CString& name);
    // True when the remappings hold the name with a replacement other than itself.
    bool isRemapped(const CString& name) const;
    // Instantiation's remappings: add sets the replacement and counts a use; release
    // counts one down and forgets the name after its last use (unknown names: nothing).
    void addRemapping(const CString& name, const CString& replacement);
    void releaseRemapping(const CString& name);

    // Mirrors the parameter of that full name (no remapping) in an item of an app-data
    // store (see CSharedParam). A name and item that already have one get that one.
    // Not on the audio thread.
    CSharedParam* addSharedParam(const CString& name, CAppData& store, const CString& itemName);

    // ---- registries -------------------------------------------------------------------------

    // A registry starts (its initChilds) and stops (its uninit). add appends it to the
    // registries of its prefix length; remove takes out its first occurrence there (an
    // unknown registry changes nothing). Under the mutex.
    void addRegistry(CAudioParamRegistry* registry);
    void removeRegistry(CAudioParamRegistry* registry);
    // The first registry in order whose full object name is name; null when none.
    CAudioParamRegistry* findRegistry(const CString& name);
    // The registries in binding order (a copy, taken under the mutex).
    void getRegistries(CArray<CAudioParamRegistry*>& out);
    // Called once by the host wrapper when the instance's objects are initialised: the
    // collector becomes active, every record is offered to the registries in name order
    // (as new records are from then on), and then every registry in order applies its
    // initial preset (CAudioParamRegistry::activateInitialPreset), after the mutex is
    // released: that takes the registries' own locks, which come before this mutex when
    // they ask for records. A second call does nothing.
    void activate();

    CAudioEnv* env() const noexcept { return mEnv; }
    bool isActive() const noexcept { return mActive; }
    int32_t recordCount();
    // Process user records the pool holds (in use or free).
    int32_t userCapacity();

    // ---- the audio side of changes ---------------------------------------------------------

    // The audio side of one change without a list of its own (CAudioParam::applyChange):
    // direct: applied to the process values at once and the users flagged; otherwise a
    // copy is merged into the collector's list (environment not active) or appended.
    void queueAudioChange(CAudioParam* param, const CAudioParamChange& change, bool direct);
    // Hands over a list collected through a change context, in one step so that all its
    // changes reach the same block, marked as changes made as a whole (a list taken by
    // the graph's thread keeps the mark when any of its changes came so). When the collector has a list, the caller's changes
    // move to its end (plainly while the environment is active, merging otherwise) and
    // the caller keeps its emptied list; otherwise the collector takes the caller's list
    // and the caller's pointer is cleared.
    void postAudioChanges(CAudioParamChangeList*& list);
    // The graph's thread: takes the collector's list (null when none), leaving none. Only
    // a pointer swap under the environment's spin lock.
    CAudioParamChangeList* takeAudioChanges() noexcept;
    // The same with the environment's spin lock already held by the caller, who takes
    // other hand-overs in the same section.
    CAudioParamChangeList* takeAudioChangesLocked() noexcept;
    // The graph's thread, outside every lock: applies the list's changes in order to the
    // parameters' process values and raises their users' flags. Allocates from the pool
    // only where a change adds groups, lengthens a group or copies an item.
    void applyAudioChanges(const CAudioParamChangeList* list);
    // Frees every queued change of a list; the list block itself stays with its holder.
    static void freeChangeList(CAudioParamChangeList* list);

    // ---- deferred updates --------------------------------------------------------------------

    // Queues an update for the next delivery (see Audio/CAudioParamLock.h). Listeners call
    // it from their change handlers, inside the change's lock. Under the collector's spin
    // lock; the batch is a pool block.
    void queueUpdate(CAudioParamDeferredListener* listener, uint32_t index, double value);

    // ---- parameter filters -------------------------------------------------------------------

    // Guards every parameter that a filter reads or writes, in place of its own mutex
    // (Audio/CAudioParamLock.h); a filter's attachment and detachment take it before
    // their parameter locks. Recursive.
    platform::CRecursiveMutex& filterMutex() noexcept { return mFilterMutex; }
    // The collector's own mutex (records, registries), for CAudioParamTryLocks.
    platform::CRecursiveMutex& mutex() noexcept { return mMutex; }

private:
    friend class CAudioParam;
    friend class CAudioParamLock;
    friend class CAudioParamRegistryHold;
    friend class CAudioParamTryLocks;

    struct CRemapping
    {
        CString replacement;
        int32_t useCount = 0;
    };

    // Counts up one parameter lock (kind 0) or registry hold (kind 1).
    void beginHold(int32_t kind) noexcept;
    // Ends one hold and delivers the deferred updates when nothing is held any more in
    // the instance; loops while other threads queue more meanwhile.
    void flushUpdates(int32_t kind);

    // A record from the user pool (grown by one chunk when empty), and its return.
    CAudioParamProcessUser* allocUser();
    void freeUser(CAudioParamProcessUser* user) noexcept;

    // Offers a record to the registries (see the file comment). Under the mutex.
    void offerToRegistries(const CString& name, CAudioParam* record);
    // Rebuilds the flat registry array from the arrays by prefix length. Under the mutex.
    void rebuildRegistries();

    // Merges copy into the collector's list or appends it; true when merged (the caller
    // frees it). Under the environment's spin lock, environment not active.
    bool mergeIntoList(CAudioParamQueuedChange* copy) noexcept;

    bool mActive = false;  // under mMutex
    CAudioEnv* mEnv = nullptr;
    CAudioParamChangeList* mAudioList = nullptr;  // under mEnv->lock

    platform::CRecursiveMutex mMutex;
    CMap<CString, CAudioParam> mRecords;  // under mMutex
    // Registries by the length of their hierarchy prefix, and all of them by ascending
    // length (registration order within a length), under mMutex.
    CMap<int32_t, CArray<CAudioParamRegistry*>> mRegistriesByKey;
    CArray<CAudioParamRegistry*> mRegistries;

    platform::CSpinLock mUserPoolLock;
    int32_t mUserCapacity = 0;
    CArray<CAudioParamProcessUser*> mUserChunks;  // each a block of kUsersPerChunk records
    CAudioParamProcessUser* mFreeUsers = nullptr;

    platform::CSpinLock mSpinLock;  // guards the two counts and the batch pointer
    CAudioParamDeferredUpdateBatch* mBatch = nullptr;
    int32_t mRegistryLockCount = 0;
    int32_t mParamLockCount = 0;

    platform::CRecursiveMutex mFilterMutex;

    CMap<CString, CRemapping> mRemappings;
    CArray<CSharedParam*> mSharedParams;  // owned
};

// A parameter whose value is also kept as an item of an app-data store, so that it
// outlives the instance and is the same in every instance that uses the same store and
// item: each change of the parameter that it did not make itself is written to the item,
// each write of the item that it did not make itself is loaded into the parameter.
// Float values are stored as their converter's standard text (mode 0) in a "dstr" item,
// strings as "dstr" items, raw data as "adat" items. An item that does not exist reads
// as the parameter's first default (its text taken at creation).
//
// The item is written from a deferred update, after the outermost release of the lock of
// the change, outside every parameter lock: two instances changing their shared
// parameters at once never wait for each other's lock while holding their own. Several
// changes under one lock write once, with the value in place at the delivery.
//
// Owned by the collector; created by addSharedParam, destroyed with the collector.
// Threads: the updates run on the changing or writing thread.
class CAudioParamCollector::CSharedParam : public CUpdateListener,
                                           public CAudioParamDeferredListener,
                                           public CZekMemAllocator
{
public:
    CSharedParam(CAudioParam* param, CAppData& store, const CString& itemName);
    // Detaches from the collector and the store.
    ~CSharedParam() override;

    // Loads the item (or the default text) into the parameter, under a new outermost
    // lock, naming itself as the sender. A text the converter does not read, an empty
    // raw item or a parameter without layout change nothing.
    void reload();

    CAudioParam* param() const noexcept { return mParam; }
    CAppData& store() const noexcept { return mStore; }
    const CString& itemName() const noexcept { return mItemName; }
    const CString& defaultText() const noexcept { return mDefaultText; }

private:
    friend class CAudioParamCollector;

    class CDataListener : public CAppDataListener<CSharedParam>
    {
    public:
        explicit CDataListener(CSharedParam* owner) noexcept : CAppDataListener<CSharedParam>(owner) {}
        ~CDataListener() override { setNotifier(nullptr); }
        // A write of the item by anyone else reloads it.
        void update(const CUpdateRecord* record) override;
    };

    // Takes the default text and starts listening to the parameter and to the item.
    void attach();
    // A change of the parameter: queues the item's write unless this object made it.
    void update(const CUpdateRecord* record) override;
    // The deferred write of the item.
    void onDeferredUpdate(uint32_t index, double value) override;

    CDataListener mDataListener;
    CAudioParam* mParam;
    CAppData& mStore;
    CString mItemName;
    CString mDefaultText;
    std::atomic<bool> mWritePending{false};
};

} // namespace zek
