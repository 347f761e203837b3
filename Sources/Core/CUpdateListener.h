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
    // and its key stays as it was.
    void setNotifier(CUpdateNotifier* notifier, int64_t key = 0);
    // Forgets the notifier under the listener's mutex without touching it. For a
    // notifier known to be gone: a listener still filed with a live notifier stays filed
    // there and must not be destroyed before it is removed.
    void clearNotifier();

    // The notifier attached to, null after detaching or after the notifier's destruction.
    CUpdateNotifier* notifier() const noexcept { return mNotifier.load(std::memory_order_acquire); }
    // The key filed under (as resolved by the notifier); 0 until first filed. Under the
    // listener's mutex.
    int64_t key();

protected:
    // Held while the listener attaches, detaches or forgets its notifier. Recursive.
    platform::CRecursiveMutex mMutex;

private:
    friend class CUpdateNotifier;

    // Detaches from the notifier named by mNotifier if it is live. Caller holds mMutex.
    void detachLocked();

    // Written under mMutex; also cleared, from this notifier to null, by a notifier
    // being destroyed (which holds its stripe lock, not mMutex).
    std::atomic<CUpdateNotifier*> mNotifier{nullptr};
    int64_t mKey = 0;  // under mMutex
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
