#pragma once
// CUpdateNotifier: the notifying side of the framework's observer pair for change
// notification outside the markup event system (CUpdateListener, Core/CUpdateListener.h,
// is the other side).
//
// A notifier keeps, per key, the set of listeners filed under that key; notify calls
// every listener of one key. Notifiers and listeners live and die independently on any
// thread: a notifier may be destroyed while listeners still point at it, and a listener
// may be destroyed or re-attached while its notifier notifies.
//
// Liveness. A process-wide table of 64 link tables records the addresses of the live
// notifiers; the table of a notifier is chosen by a hash of its address (stripeOf), and
// link table i is guarded by stripe lock i (a recursive mutex). A notifier is live from
// the end of its constructor until the start of its destructor. A listener checks that
// its notifier is live and calls into it while holding the stripe lock, and the
// destructor takes the same lock to leave its table, so no listener is ever inside a
// notifier that is being destroyed or is gone. The stripe locks and link tables are
// built and released by the static initialiser (Core/CStaticInit.h); notifiers exist
// only between staticInitialise and staticFinalise.
//
// Locks, in the order they may be taken:
//   listener mutex -> stripe lock -> notifier mutex
// - the constructor takes its stripe lock alone;
// - the destructor takes its stripe lock and, inside it, its own mutex; it takes no
//   listener mutex (it clears each listener's notifier atomically);
// - notify, addListener and removeListener take the notifier's mutex; notify holds it
//   while the listeners run, on the calling thread.
// All of them are recursive, so a listener's update may call the same notifier again on
// the same thread.
//
// Changes made from inside an update. An update runs inside the notifier's mutex, so it
// must not take a listener mutex or a stripe lock: that would be the reverse of the order
// above, and a thread attaching a listener meanwhile would deadlock with it. Instead
// CUpdateListener::setNotifier called from an update (on the notifying thread) detaches
// at once only from a notifier this thread is notifying (whose mutex it already holds),
// and leaves the rest of the change until the outermost notify on this thread has
// released its mutex; notify then makes the deferred changes, in the order they were
// asked for, before it returns.

#include "Core/CMap.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CUpdateListener;

// The argument of CUpdateNotifier::notify and CUpdateListener::update, owned by the
// caller. key selects the listeners. Each kind of notifier may pass a record of its own
// that starts with these two fields; its further fields are read only by its listeners.
// A null record stands for key 0.
struct CUpdateRecord
{
    void* sender = nullptr;  // the notifier kind's own first field (the app-data stores: the sender)
    int64_t key = 0;
};

class CUpdateNotifier
{
public:
    static constexpr uint32_t kStripeCount = 64;

    // Enters the notifier into its link table (under its stripe lock). Any thread.
    CUpdateNotifier();
    // Leaves the link table, then clears the notifier of every listener still filed here
    // (a listener's key is left as it was); all of it under the stripe lock, so a
    // listener being destroyed or re-attached meanwhile on another thread waits for it.
    // The owner makes sure no thread is inside notify or the listener calls of this
    // notifier when it is destroyed.
    virtual ~CUpdateNotifier();
    CUpdateNotifier(const CUpdateNotifier&) = delete;
    CUpdateNotifier& operator=(const CUpdateNotifier&) = delete;

    // The key a listener attached with setNotifier(this, key) is filed under. The base
    // returns key unchanged; kinds of notifier map their own keys (the app-data stores
    // turn an item name into its numeric id). Called under the caller's listener mutex
    // and the stripe lock, not under the notifier's mutex.
    virtual int64_t resolveKey(int64_t key);

    // Calls update(record) of every listener filed under the record's key (0 for a null
    // record), in ascending order of listener address, on the calling thread, inside the
    // notifier's mutex. The walk goes on with the first listener above the one just
    // called that is filed at that moment: a listener that an update detaches (or
    // destroys) is not called again. Attaching from an update is deferred (see above),
    // so a listener attached by an update is not called by the walk that attached it.
    // The outermost notify on a thread makes the deferred changes of its updates after
    // releasing the mutex, before it returns; they take the listener mutexes and stripe
    // locks they need.
    void notify(const CUpdateRecord* record);

    // Files listener under key as given: no resolveKey, the listener's own fields are
    // not touched. Listeners attach through CUpdateListener::setNotifier; a listener
    // filed by hand must be removed by hand before it is destroyed.
    void addListener(CUpdateListener* listener, int64_t key);
    // Removes listener from key's set, and the key when its set is then empty. A key or
    // listener that is not filed changes nothing.
    void removeListener(CUpdateListener* listener, int64_t key);

    // The mutex notify holds while the listeners run, for a caller that must take what
    // a change needs up front without waiting (Audio/CAudioParamLock.h,
    // CAudioParamTryLocks); notify re-enters it on the thread that holds it.
    platform::CRecursiveMutex& notifyMutex() noexcept { return mMutex; }

    // Number of keys with listeners, and number of listeners filed under key. Under the
    // notifier's mutex.
    int keyCount();
    int listenerCount(int64_t key);

    // Stripe of a notifier address: a multiply-fold hash of the address, 0..63.
    static constexpr uint32_t stripeOf(uint64_t address) noexcept;
    static uint32_t stripeOf(const CUpdateNotifier* notifier) noexcept
    {
        return stripeOf(uint64_t(reinterpret_cast<uintptr_t>(notifier)));
    }
    // Whether the notifier at this address is live (in its link table). Takes its stripe
    // lock; the address is not dereferenced.
    static bool isLive(const CUpdateNotifier* notifier);

    // Start-up items of the static initialiser (loading thread only): the 64 stripe
    // locks and the 64 link tables; released the 64th first.
    static void constructStripeLocks();
    static void releaseStripeLocks();
    static void constructLinkTables();
    static void releaseLinkTables();

private:
    friend class CUpdateListener;

    using CListenerSet = CMap<CUpdateListener*, uint8_t>;  // a set: values unused
    using CLinkTable = CMap<const CUpdateNotifier*, uint8_t>;

    // Files listener under key only while the listener still names this notifier, checked
    // under the mutex: an update on another thread may have detached it from here after
    // it named this notifier and before the mutex was had.
    void addListenerNamingThis(CUpdateListener* listener, int64_t key);

    static platform::CRecursiveMutex& stripeLock(uint32_t stripe) noexcept;
    static CLinkTable& linkTable(uint32_t stripe) noexcept;
    // Caller holds the stripe lock of notifier.
    static bool isLinked(const CUpdateNotifier* notifier);
    // Whether the calling thread is inside notify of this notifier (and so holds its
    // mutex, and the notifier is live), or inside any notify at all.
    static bool isNotifyingHere(const CUpdateNotifier* notifier) noexcept;
    static bool isInsideNotify() noexcept;

    // Calls the listeners of key; notify wraps it in the thread's notify frame.
    void callListeners(int64_t key, const CUpdateRecord* record);

    platform::CRecursiveMutex mMutex;
    CMap<int64_t, CListenerSet> mListeners;  // a key is present only while its set is not empty
};

constexpr uint32_t CUpdateNotifier::stripeOf(uint64_t address) noexcept
{
    __extension__ typedef unsigned __int128 u128;
    const uint64_t x = address ^ 0x01D2EE0AE40A48DCull;
    const u128 first = u128(x) * 0x4EF2E8526FEA8BC8ull;
    const uint64_t c = uint64_t(first >> 64) + 0x4EF2E8526FEA8BC9ull;
    const u128 second = u128(uint64_t(first) ^ c) * c;
    return uint32_t((uint64_t(second) ^ (c + uint64_t(second >> 64))) & 63);
}

} // namespace zek
