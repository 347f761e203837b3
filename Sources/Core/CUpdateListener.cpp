#include "Core/CUpdateListener.h"

#include "Platform/SpinLock.h"

namespace zek {

using platform::CRecursiveMutexGuard;
using platform::CSpinLock;
using platform::CSpinLockGuard;

namespace {

// The changes deferred by updates, oldest first, across all threads; each entry names
// the thread that runs it. Held only to link, unlink or read an entry, never while a
// listener's mutex is waited for.
CSpinLock gDeferredLock;
CUpdateListener* gDeferredFirst = nullptr;
CUpdateListener* gDeferredLast = nullptr;

// Names the calling thread in a deferred change: an address unique among live threads.
thread_local const char tThreadToken = 0;

} // namespace

CUpdateListener::~CUpdateListener()
{
    if (CUpdateNotifier::isInsideNotify()) {
        // Inside an update: the notifier's mutex is held here, so no listener mutex is
        // waited for. Another thread running this listener's deferred change holds it
        // only while that change is made.
        if (!mMutex.tryLock())
            mMutex.lock();
        cancelDeferredChange();
        if (!detachFromNotifyingHere())
            detachLocked();
        mMutex.unlock();
        return;
    }
    CRecursiveMutexGuard guard(mMutex);
    cancelDeferredChange();
    detachLocked();
}

void CUpdateListener::detachLocked()
{
    CUpdateNotifier* current = mNotifier.load(std::memory_order_acquire);
    if (!current)
        return;
    // Only the address is used until the link table says the notifier is live; it stays
    // live while its stripe is held.
    CRecursiveMutexGuard stripe(CUpdateNotifier::stripeLock(CUpdateNotifier::stripeOf(current)));
    if (CUpdateNotifier::isLinked(current))
        current->removeListener(this, mKey.load(std::memory_order_relaxed));
}

void CUpdateListener::attachLocked(CUpdateNotifier* notifier, int64_t key)
{
    detachLocked();
    mNotifier.store(notifier, std::memory_order_release);
    if (!notifier)
        return;
    CRecursiveMutexGuard stripe(CUpdateNotifier::stripeLock(CUpdateNotifier::stripeOf(notifier)));
    if (!CUpdateNotifier::isLinked(notifier))
        return;
    const int64_t resolved = notifier->resolveKey(key);
    mKey.store(resolved, std::memory_order_release);
    notifier->addListenerNamingThis(this, resolved);
}

void CUpdateListener::setNotifier(CUpdateNotifier* notifier, int64_t key)
{
    if (CUpdateNotifier::isInsideNotify()) {
        deferChange(notifier, key);
        return;
    }
    CRecursiveMutexGuard guard(mMutex);
    cancelDeferredChange();
    attachLocked(notifier, key);
}

void CUpdateListener::clearNotifier()
{
    CRecursiveMutexGuard guard(mMutex);
    mNotifier.store(nullptr, std::memory_order_release);
}

// ---- changes from inside an update ------------------------------------------------------

bool CUpdateListener::detachFromNotifyingHere()
{
    CUpdateNotifier* current = mNotifier.load(std::memory_order_acquire);
    if (!current || !CUpdateNotifier::isNotifyingHere(current))
        return false;
    // Its mutex is held by this thread (taken again, recursively) and it is live while
    // it notifies. A thread that is moving this listener meanwhile waits for that mutex
    // before it touches the notifier's sets, and then finds the listener gone.
    current->removeListener(this, mKey.load(std::memory_order_acquire));
    mNotifier.compare_exchange_strong(current, nullptr, std::memory_order_acq_rel, std::memory_order_relaxed);
    return true;
}

void CUpdateListener::deferChange(CUpdateNotifier* notifier, int64_t key)
{
    const bool detached = detachFromNotifyingHere();
    CSpinLockGuard guard(gDeferredLock);
    // A later change replaces one still waiting, and goes to the end of the list.
    unlinkDeferredChange();
    // Nothing left to do: detaching was all that was asked for, and it is done.
    if (!notifier && detached)
        return;
    mDeferredBy = &tThreadToken;
    mDeferredNotifier = notifier;
    mDeferredKey = key;
    mDeferredPrevious = gDeferredLast;
    mDeferredNext = nullptr;
    (gDeferredLast ? gDeferredLast->mDeferredNext : gDeferredFirst) = this;
    gDeferredLast = this;
}

void CUpdateListener::cancelDeferredChange()
{
    CSpinLockGuard guard(gDeferredLock);
    unlinkDeferredChange();
}

void CUpdateListener::unlinkDeferredChange()
{
    if (!mDeferredBy)
        return;
    (mDeferredPrevious ? mDeferredPrevious->mDeferredNext : gDeferredFirst) = mDeferredNext;
    (mDeferredNext ? mDeferredNext->mDeferredPrevious : gDeferredLast) = mDeferredPrevious;
    mDeferredBy = nullptr;
    mDeferredPrevious = mDeferredNext = nullptr;
}

void CUpdateListener::runDeferredChanges()
{
    for (;;) {
        CUpdateListener* listener = nullptr;
        CUpdateNotifier* notifier = nullptr;
        int64_t key = 0;
        bool busy = false;
        {
            CSpinLockGuard guard(gDeferredLock);
            for (CUpdateListener* at = gDeferredFirst; at; at = at->mDeferredNext) {
                if (at->mDeferredBy != &tThreadToken)
                    continue;
                // The listener's mutex is taken while the entry is still linked, so the
                // listener cannot be destroyed between here and the change; when another
                // thread holds it, that thread may be about to cancel the entry.
                if (!at->mMutex.tryLock()) {
                    busy = true;
                    break;
                }
                listener = at;
                notifier = at->mDeferredNotifier;
                key = at->mDeferredKey;
                at->unlinkDeferredChange();
                break;
            }
        }
        if (busy) {
            platform::cpuPause();
            continue;
        }
        if (!listener)
            return;
        listener->attachLocked(notifier, key);
        listener->mMutex.unlock();
    }
}

} // namespace zek
