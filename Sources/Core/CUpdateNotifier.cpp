#include "Core/CUpdateNotifier.h"

#include "Core/CUpdateListener.h"

#include <new>

namespace zek {

namespace {

using platform::CRecursiveMutex;
using platform::CRecursiveMutexGuard;

// Built and destroyed in their places in the start-up order, not by the C++ runtime.
template <class T, uint32_t N>
struct CRawArray
{
    alignas(T) unsigned char bytes[N][sizeof(T)];

    T& operator[](uint32_t i) noexcept { return *std::launder(reinterpret_cast<T*>(bytes[i])); }
    void construct() noexcept
    {
        for (uint32_t i = 0; i < N; ++i)
            new (bytes[i]) T();
    }
    void destroy() noexcept
    {
        for (uint32_t i = N; i-- > 0;)
            (*this)[i].~T();
    }
};

CRawArray<CRecursiveMutex, CUpdateNotifier::kStripeCount> gStripeLocks;
// The same type as CUpdateNotifier::CLinkTable.
CRawArray<CMap<const CUpdateNotifier*, uint8_t>, CUpdateNotifier::kStripeCount> gLinkTables;

uintptr_t addressOf(const CUpdateListener* listener) noexcept
{
    return reinterpret_cast<uintptr_t>(listener);
}

// The notifies the calling thread is inside, innermost first; each lives on the stack of
// its notify call.
struct CNotifyFrame
{
    const CUpdateNotifier* notifier;
    const CNotifyFrame* outer;
};
thread_local const CNotifyFrame* tInnermostNotify = nullptr;

} // namespace

// ---- stripes and link tables ---------------------------------------------------------

CRecursiveMutex& CUpdateNotifier::stripeLock(uint32_t stripe) noexcept
{
    return gStripeLocks[stripe];
}

CUpdateNotifier::CLinkTable& CUpdateNotifier::linkTable(uint32_t stripe) noexcept
{
    return gLinkTables[stripe];
}

void CUpdateNotifier::constructStripeLocks()
{
    gStripeLocks.construct();
}

void CUpdateNotifier::releaseStripeLocks()
{
    gStripeLocks.destroy();
}

void CUpdateNotifier::constructLinkTables()
{
    gLinkTables.construct();
}

void CUpdateNotifier::releaseLinkTables()
{
    gLinkTables.destroy();
}

bool CUpdateNotifier::isLinked(const CUpdateNotifier* notifier)
{
    return linkTable(stripeOf(notifier)).find(notifier) != nullptr;
}

bool CUpdateNotifier::isLive(const CUpdateNotifier* notifier)
{
    CRecursiveMutexGuard stripe(stripeLock(stripeOf(notifier)));
    return isLinked(notifier);
}

// ---- notifier ------------------------------------------------------------------------

CUpdateNotifier::CUpdateNotifier()
{
    const uint32_t stripe = stripeOf(this);
    CRecursiveMutexGuard guard(stripeLock(stripe));
    linkTable(stripe).findOrInsert(this);
}

CUpdateNotifier::~CUpdateNotifier()
{
    const uint32_t stripe = stripeOf(this);
    // The stripe stays held until every listener is cleared: a listener that is being
    // destroyed or re-attached on another thread finds this notifier gone only once
    // nothing here will touch it again, and a listener that moved to another notifier
    // keeps its new one.
    CRecursiveMutexGuard stripeGuard(stripeLock(stripe));
    linkTable(stripe).remove(this);
    CRecursiveMutexGuard guard(mMutex);
    for (auto* entry = mListeners.first(); entry; entry = mListeners.next(entry)) {
        CListenerSet& set = entry->value;
        for (auto* node = set.first(); node; node = set.next(node)) {
            CUpdateNotifier* expected = this;
            node->key->mNotifier.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel,
                                                          std::memory_order_relaxed);
        }
    }
    mListeners.clear();
}

int64_t CUpdateNotifier::resolveKey(int64_t key)
{
    return key;
}

bool CUpdateNotifier::isNotifyingHere(const CUpdateNotifier* notifier) noexcept
{
    for (const CNotifyFrame* frame = tInnermostNotify; frame; frame = frame->outer)
        if (frame->notifier == notifier)
            return true;
    return false;
}

bool CUpdateNotifier::isInsideNotify() noexcept
{
    return tInnermostNotify != nullptr;
}

void CUpdateNotifier::notify(const CUpdateRecord* record)
{
    const CNotifyFrame frame{this, tInnermostNotify};
    tInnermostNotify = &frame;
    callListeners(record ? record->key : 0, record);
    tInnermostNotify = frame.outer;
    // The mutex is released: what the updates left to do may take the locks it needs.
    if (!frame.outer)
        CUpdateListener::runDeferredChanges();
}

void CUpdateNotifier::callListeners(int64_t key, const CUpdateRecord* record)
{
    CRecursiveMutexGuard guard(mMutex);
    // Each step looks the set up again: an update may have changed it (or removed the
    // key) on this thread. The next listener is the first one above the last called.
    const CUpdateListener* last = nullptr;
    for (;;) {
        auto* entry = mListeners.find(key);
        if (!entry)
            return;
        CListenerSet& set = entry->value;
        CListenerSet::Node* next = nullptr;
        if (!last) {
            next = set.first();
        } else {
            for (CListenerSet::Node* at = set.root(); at;) {
                if (addressOf(at->key) > addressOf(last)) {
                    next = at;
                    at = static_cast<CListenerSet::Node*>(at->left);
                } else {
                    at = static_cast<CListenerSet::Node*>(at->right);
                }
            }
        }
        if (!next)
            return;
        last = next->key;
        next->key->update(record);
    }
}

void CUpdateNotifier::addListener(CUpdateListener* listener, int64_t key)
{
    CRecursiveMutexGuard guard(mMutex);
    mListeners.findOrInsert(key)->value.findOrInsert(listener);
}

void CUpdateNotifier::addListenerNamingThis(CUpdateListener* listener, int64_t key)
{
    CRecursiveMutexGuard guard(mMutex);
    if (listener->notifier() == this)
        mListeners.findOrInsert(key)->value.findOrInsert(listener);
}

void CUpdateNotifier::removeListener(CUpdateListener* listener, int64_t key)
{
    CRecursiveMutexGuard guard(mMutex);
    auto* entry = mListeners.find(key);
    if (!entry)
        return;
    entry->value.remove(listener);
    if (entry->value.isEmpty())
        mListeners.remove(key);
}

int CUpdateNotifier::keyCount()
{
    CRecursiveMutexGuard guard(mMutex);
    return mListeners.count();
}

int CUpdateNotifier::listenerCount(int64_t key)
{
    CRecursiveMutexGuard guard(mMutex);
    const auto* entry = mListeners.find(key);
    return entry ? entry->value.count() : 0;
}

} // namespace zek
