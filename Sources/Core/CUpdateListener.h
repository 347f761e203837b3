#pragma once
// CUpdateListener: the listening side of the framework's observer pair
// (Core/CUpdateNotifier.h). A listener is filed under at most one key of at most one
// notifier at a time; it is usually a member of the object that wants the news, built on
// COwnedUpdateListener.
//
// Threads: any. setNotifier, clearNotifier and the destructor hold the listener's mutex;
// setNotifier and the destructor take, inside it, the notifier's stripe lock and, inside
// that, the notifier's mutex (see Core/CUpdateNotifier.h for the whole order). A notifier
// that is destroyed clears the notifier of its listeners without taking their mutexes.
//
// update runs on the notifying thread, inside the notifier's mutex. A concrete listener
// that may be notified on another thread while it is destroyed detaches in its own
// destructor (setNotifier(nullptr)): by the time this base destructor detaches, the
// concrete part is already gone.
//
// From inside an update (on the notifying thread) setNotifier and the destructor take no
// listener mutex or stripe lock while the notifier's mutex is held: they detach at once
// from a notifier this thread is notifying and leave every other change to the end of
// the outermost notify on this thread (Core/CUpdateNotifier.h). Until then the listener
// keeps its old notifier if that is not one being notified here, and is filed nowhere
// otherwise. A listener destroyed in an update while it is filed with a notifier that
// is not being notified on this thread cannot wait: it detaches at once, taking that
// notifier's stripe lock and mutex, and so waits for a notify of that notifier running
// on another thread to end.

#include "Core/CUpdateNotifier.h"
#include "Platform/RecursiveMutex.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CUpdateListener
{
public:
    CUpdateListener() noexcept = default;
    // Detaches from a live notifier (under the listener's mutex and the stripe lock);
    // a notifier that is gone is not touched.
    virtual ~CUpdateListener();
    CUpdateListener(const CUpdateListener&) = delete;
    CUpdateListener& operator=(const CUpdateListener&) = delete;

    // The news: called by the notifier with the caller's record (null for key 0).
    virtual void update(const CUpdateRecord* record) = 0;

    // Detaches from the current notifier, if it is live, then attaches to notifier under
    // notifier->resolveKey(key). A null notifier only detaches. A notifier that is no
    // longer live is kept as the listener's notifier, but the listener is filed nowhere
    // and its key stays as it was. Called from an update, the change is completed when
    // the outermost notify on this thread ends (see above); a later call, from anywhere,
    // replaces a change still waiting.
    void setNotifier(CUpdateNotifier* notifier, int64_t key = 0);
    // Forgets the notifier under the listener's mutex without touching it. For a
    // notifier known to be gone: a listener still filed with a live notifier stays filed
    // there and must not be destroyed before it is removed.
    void clearNotifier();

    // The notifier attached to, null after detaching or after the notifier's destruction.
    CUpdateNotifier* notifier() const noexcept { return mNotifier.load(std::memory_order_acquire); }
    // The key filed under (as resolved by the notifier); 0 until first filed.
    int64_t key() const noexcept { return mKey.load(std::memory_order_acquire); }

protected:
    // Held while the listener attaches, detaches or forgets its notifier. Recursive.
    platform::CRecursiveMutex mMutex;

private:
    friend class CUpdateNotifier;

    // Detaches from the notifier named by mNotifier if it is live, then files with
    // notifier (null: none). Caller holds mMutex and is not inside an update.
    void detachLocked();
    void attachLocked(CUpdateNotifier* notifier, int64_t key);

    // The change asked for from inside an update: detaches now from a notifier being
    // notified on this thread, and keeps the rest for runDeferredChanges.
    void deferChange(CUpdateNotifier* notifier, int64_t key);
    // Detaches from a notifier being notified on this thread (its mutex is held here)
    // without taking the listener mutex or a stripe lock. True when it did.
    bool detachFromNotifyingHere();
    // Forgets a change still waiting for the end of a notify, on whatever thread; the
    // second with the list lock held.
    void cancelDeferredChange();
    void unlinkDeferredChange();
    // Called by the outermost notify of a thread once its mutex is released: makes the
    // changes that updates on this thread deferred, in the order they were asked for.
    static void runDeferredChanges();

    // Written under mMutex, or by an update that detaches from the notifier it is
    // inside; also cleared, from this notifier to null, by a notifier being destroyed
    // (which holds its stripe lock, not mMutex).
    std::atomic<CUpdateNotifier*> mNotifier{nullptr};
    std::atomic<int64_t> mKey{0};  // written with mNotifier

    // A change deferred by an update, guarded by the process-wide list lock
    // (CUpdateListener.cpp): the thread that asked for it (null: none), its notifier and
    // key, and the links of the list of waiting changes.
    const void* mDeferredBy = nullptr;
    CUpdateNotifier* mDeferredNotifier = nullptr;
    int64_t mDeferredKey = 0;
    CUpdateListener* mDeferredPrevious = nullptr;
    CUpdateListener* mDeferredNext = nullptr;
};

// A listener held by an object of class T, which it forwards the news to: the concrete
// listener implements update and calls its owner.
template <class T>
class COwnedUpdateListener : public CUpdateListener
{
public:
    explicit COwnedUpdateListener(T* owner) noexcept : mOwner(owner) {}

    T* owner() const noexcept { return mOwner; }

private:
    T* mOwner;
};

} // namespace zek
