#include "Core/CUpdateListener.h"

namespace zek {

using platform::CRecursiveMutexGuard;

CUpdateListener::~CUpdateListener()
{
    CRecursiveMutexGuard guard(mMutex);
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
        current->removeListener(this, mKey);
}

void CUpdateListener::setNotifier(CUpdateNotifier* notifier, int64_t key)
{
    CRecursiveMutexGuard guard(mMutex);
    detachLocked();
    mNotifier.store(notifier, std::memory_order_release);
    if (!notifier)
        return;
    CRecursiveMutexGuard stripe(CUpdateNotifier::stripeLock(CUpdateNotifier::stripeOf(notifier)));
    if (!CUpdateNotifier::isLinked(notifier))
        return;
    mKey = notifier->resolveKey(key);
    notifier->addListener(this, mKey);
}

void CUpdateListener::clearNotifier()
{
    CRecursiveMutexGuard guard(mMutex);
    mNotifier.store(nullptr, std::memory_order_release);
}

int64_t CUpdateListener::key()
{
    CRecursiveMutexGuard guard(mMutex);
    return mKey;
}

} // namespace zek
