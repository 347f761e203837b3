#include "Core/CObjectListenerRegistry.h"

#include "Core/CConsole.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CVariantMap.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace zek {

namespace {

using RegistryTable = CMap<int32_t, CObjectListenerRegistry*>;

// Built and destroyed in their place in the start-up order, not by the C++ runtime.
alignas(RegistryTable) unsigned char gTableStorage[sizeof(RegistryTable)];
alignas(platform::CRecursiveMutex) unsigned char gTableMutexStorage[sizeof(platform::CRecursiveMutex)];
int32_t gLastRegistryId = 0; // guarded by the table's mutex

RegistryTable& table()
{
    return *std::launder(reinterpret_cast<RegistryTable*>(gTableStorage));
}

platform::CRecursiveMutex& tableMutex()
{
    return *std::launder(reinterpret_cast<platform::CRecursiveMutex*>(gTableMutexStorage));
}

// The registries whose handlers run on this thread now, innermost first: a registry
// destroyed by one of its own handlers would be used again by the raise that called it.
struct CHandlerFrame
{
    const CObjectListenerRegistry* registry;
    CHandlerFrame* outer;
};
thread_local CHandlerFrame* tHandlerFrames = nullptr;

class CHandlerFrameGuard
{
public:
    explicit CHandlerFrameGuard(const CObjectListenerRegistry* registry) : mFrame{registry, tHandlerFrames}
    {
        tHandlerFrames = &mFrame;
    }
    ~CHandlerFrameGuard() { tHandlerFrames = mFrame.outer; }
    CHandlerFrameGuard(const CHandlerFrameGuard&) = delete;
    CHandlerFrameGuard& operator=(const CHandlerFrameGuard&) = delete;

private:
    CHandlerFrame mFrame;
};

bool runsHandlerOf(const CObjectListenerRegistry* registry)
{
    for (const CHandlerFrame* frame = tHandlerFrames; frame; frame = frame->outer)
        if (frame->registry == registry)
            return true;
    return false;
}

CErrorList* callHandler(const CObjectListenerRegistry::CPendingCall& call)
{
    if (call.takesArguments)
        return call.handlerWithArgs ? call.handlerWithArgs(call.listener, *call.arguments) : nullptr;
    return call.handler ? call.handler(call.listener) : nullptr;
}

// Moves the start index past the consumed and cancelled calls at the head; a queue
// with nothing left to run is emptied (its storage kept). Entry's mutex held.
void compactQueue(CObjectListenerRegistry::CSenderEntry& entry)
{
    const int count = entry.pending.count();
    while (entry.start < count && entry.pending[entry.start].cancelled)
        ++entry.start;
    if (entry.start >= count) {
        entry.pending.setCount(0);
        entry.start = 0;
    }
}

} // namespace

// ---- the table --------------------------------------------------------------------------

void CObjectListenerRegistry::constructTable()
{
    new (gTableStorage) RegistryTable();
}

void CObjectListenerRegistry::releaseTable()
{
    table().~RegistryTable();
}

void CObjectListenerRegistry::constructTableMutex()
{
    new (gTableMutexStorage) platform::CRecursiveMutex();
}

void CObjectListenerRegistry::releaseTableMutex()
{
    tableMutex().~CRecursiveMutex();
}

CErrorList* CObjectListenerRegistry::runEventById(int32_t registryId, const CString& sender,
                                                  const CString& eventName, CVariantMap& arguments,
                                                  bool alwaysBridged)
{
    CObjectListenerRegistry* registry = nullptr;
    {
        platform::CRecursiveMutexGuard guard(tableMutex());
        RegistryTable::Node* node = table().find(registryId);
        if (!node)
            return nullptr;
        registry = node->value;
        ++registry->mRaisesById;
    }
    // Counted out however the raise ends, an exception included: the registry's
    // destructor waits for the count to reach 0.
    class CRaiseByIdCount
    {
    public:
        explicit CRaiseByIdCount(CObjectListenerRegistry& counted) : mRegistry(counted) {}
        ~CRaiseByIdCount()
        {
            platform::CRecursiveMutexGuard guard(tableMutex());
            if (--mRegistry.mRaisesById == 0 && mRegistry.mRaisesByIdDone)
                mRegistry.mRaisesByIdDone->signal();
        }
        CRaiseByIdCount(const CRaiseByIdCount&) = delete;
        CRaiseByIdCount& operator=(const CRaiseByIdCount&) = delete;

    private:
        CObjectListenerRegistry& mRegistry;
    } count(*registry);
    return registry->runEvent(sender, eventName, arguments, alwaysBridged);
}

// ---- life -------------------------------------------------------------------------------

CObjectListenerRegistry::CObjectListenerRegistry()
{
    platform::CRecursiveMutexGuard guard(tableMutex());
    mId = ++gLastRegistryId;
    table().findOrInsert(mId)->value = this;
}

CObjectListenerRegistry::~CObjectListenerRegistry()
{
    if (runsHandlerOf(this)) {
        CConsole::printLine("A listener registry was destroyed by a handler of its own event.", true);
        std::abort();
    }
    platform::CSemaphore raisesDone;
    bool wait = false;
    {
        platform::CRecursiveMutexGuard guard(tableMutex());
        table().remove(mId);
        wait = mRaisesById > 0;
        if (wait)
            mRaisesByIdDone = &raisesDone;
    }
    if (wait)
        raisesDone.wait(); // raises by id that found the registry before it left the table
    mSenders.clear();
}

int32_t CObjectListenerRegistry::takeListenerId()
{
    platform::CSpinLockGuard guard(mIdLock);
    return mNextListenerId++;
}

// ---- sender entries and use counts ------------------------------------------------------

CObjectListenerRegistry::CSenderEntry* CObjectListenerRegistry::acquireSender(const CString& sender, bool insert)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    SenderMap::Node* node = insert ? mSenders.findOrInsert(sender) : mSenders.find(sender);
    if (!node)
        return nullptr;
    ++node->value.useCount;
    return &node->value;
}

void CObjectListenerRegistry::releaseSender(CSenderEntry* entry, const CString& sender)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    if (--entry->useCount <= 0)
        mSenders.remove(sender);
}

void CObjectListenerRegistry::addUse(CSenderEntry* entry)
{
    platform::CRecursiveMutexGuard guard(mMutex);
    ++entry->useCount;
}

void CObjectListenerRegistry::dropUse(CSenderEntry* entry)
{
    // The operation at work holds a use of its own, so the count stays above 0 here.
    platform::CRecursiveMutexGuard guard(mMutex);
    --entry->useCount;
}

int CObjectListenerRegistry::senderCount()
{
    platform::CRecursiveMutexGuard guard(mMutex);
    return mSenders.count();
}

int CObjectListenerRegistry::pendingCount(const CString& sender)
{
    CSenderEntry* entry = acquireSender(sender, false);
    if (!entry)
        return 0;
    int count;
    {
        platform::CRecursiveMutexGuard guard(entry->mutex);
        count = entry->pending.count() - entry->start;
    }
    releaseSender(entry, sender);
    return count;
}

// ---- registrations ------------------------------------------------------------------------

void CObjectListenerRegistry::listen(CObject* listener, const CString& handlerName, const CString& sender,
                                     const CString& eventName, CEventHandler handler)
{
    CSenderEntry* entry = acquireSender(sender, true);
    {
        platform::CRecursiveMutexGuard guard(entry->mutex);
        CMap<CObject*, CListenerEntry>& listeners = entry->events.findOrInsert(eventName)->value.listeners;
        CMap<CObject*, CListenerEntry>::Node* node = listeners.find(listener);
        if (!node) {
            addUse(entry); // the registration holds the entry
            node = listeners.findOrInsert(listener);
            node->value.listener = listener;
        }
        node->value.handler = handler.handler;
        node->value.handlerWithArgs = handler.handlerWithArgs;
        node->value.takesArguments = handler.takesArguments;
        node->value.handlerName = handlerName;
    }
    releaseSender(entry, sender);
}

void CObjectListenerRegistry::unlisten(CObject* listener, const CString& sender, const CString& eventName)
{
    CSenderEntry* entry = acquireSender(sender, false);
    if (!entry)
        return;
    {
        platform::CRecursiveMutexGuard guard(entry->mutex);
        CMap<CString, CEventEntry>::Node* event = entry->events.find(eventName);
        CMap<CObject*, CListenerEntry>::Node* node = event ? event->value.listeners.find(listener) : nullptr;
        if (node) {
            // Pending calls are kept per sender: every call of this listener goes.
            int others = 0;
            for (int i = entry->start; i < entry->pending.count(); ++i) {
                CPendingCall& call = entry->pending[i];
                if (call.listener == listener)
                    call.cancelled = 1;
                else if (!call.cancelled)
                    ++others;
            }
            if (others == 0) {
                entry->pending.setCount(0);
                entry->start = 0;
            }
            event->value.listeners.remove(listener);
            if (event->value.listeners.isEmpty())
                entry->events.remove(eventName);
            dropUse(entry);
        }
    }
    // The caller may destroy the listener next: not while another thread runs its handler.
    waitWhileRunningElsewhere(*entry, listener, platform::CThreadId::current());
    releaseSender(entry, sender);
}

// ---- raising --------------------------------------------------------------------------------

CErrorList* CObjectListenerRegistry::runEvent(const CString& sender, const CString& eventName,
                                              CVariantMap& arguments, bool alwaysBridged)
{
    CSenderEntry* entry = acquireSender(sender, false);
    if (!entry)
        return nullptr;
    // However the raise ends short (an error, or an exception from a handler or a bridge
    // that goes on to the raiser), the calls it queued and did not run refer to its map,
    // which dies with it: they are dropped rather than run later with another raise's
    // arguments. In every case the raise gives its use of the entry back.
    class CRaiseEnd
    {
    public:
        CRaiseEnd(CObjectListenerRegistry& registry, CSenderEntry& entry, const CString& sender,
                  const CVariantMap& arguments, platform::CThreadId self)
            : mRegistry(registry), mEntry(entry), mSender(sender), mArguments(arguments), mSelf(self)
        {
        }
        ~CRaiseEnd()
        {
            if (!mCompleted) {
                platform::CRecursiveMutexGuard guard(mEntry.mutex);
                for (int i = mEntry.start; i < mEntry.pending.count(); ++i) {
                    CPendingCall& call = mEntry.pending[i];
                    if (call.thread == mSelf && call.arguments == &mArguments)
                        call.cancelled = 1;
                }
                compactQueue(mEntry);
            }
            mRegistry.releaseSender(&mEntry, mSender);
        }
        CRaiseEnd(const CRaiseEnd&) = delete;
        CRaiseEnd& operator=(const CRaiseEnd&) = delete;
        // Every call the raise queued ran: nothing to drop.
        void completed() { mCompleted = true; }

    private:
        CObjectListenerRegistry& mRegistry;
        CSenderEntry& mEntry;
        const CString& mSender;
        const CVariantMap& mArguments;
        platform::CThreadId mSelf;
        bool mCompleted = false;
    };
    const platform::CThreadId self = platform::CThreadId::current();
    CRaiseEnd end(*this, *entry, sender, arguments, self);

    arguments.get("sender")->value.setFromString(sender);
    arguments.get("event-name")->value.setFromString(eventName);

    CErrorList* result = nullptr;
    {
        platform::CRecursiveMutexGuard guard(entry->mutex);
        if (CMap<CString, CEventEntry>::Node* event = entry->events.find(eventName)) {
            CMap<CObject*, CListenerEntry>& listeners = event->value.listeners;
            for (CMap<CObject*, CListenerEntry>::Node* node = listeners.first(); node;
                 node = CMap<CObject*, CListenerEntry>::next(node)) {
                CListenerEntry& registration = node->value;
                platform::CThreadId thread;
                CObjectEventBridge* bridge = nullptr;
                if (!registration.listener->findEventBridge(thread, bridge) || !bridge)
                    continue; // no bridge anywhere up the owner chain: nothing
                if (thread == self && !alwaysBridged) {
                    entry->pending.add(CPendingCall{registration.listener, registration.handler,
                                                    registration.handlerWithArgs, registration.takesArguments,
                                                    self, 0, &arguments});
                    continue;
                }
                arguments.get("listener")->value.setFromString(registration.listener->getFullName());
                arguments.get("listener-id")->value.setInt(registration.listener->listenerId());
                arguments.get("listener-proc")->value.setFromString(registration.handlerName);
                result = bridge->postEvent(arguments);
                if (result)
                    break;
            }
        }
    }

    if (!result)
        result = drain(*entry, self);
    if (!result)
        end.completed();
    return result;
}

CErrorList* CObjectListenerRegistry::drain(CSenderEntry& entry, platform::CThreadId self)
{
    // The call that ran last is retired under the same lock that takes the next one.
    CObject* ranListener = nullptr;
    for (;;) {
        CPendingCall call;
        {
            platform::CRecursiveMutexGuard guard(entry.mutex);
            if (ranListener)
                endRunningCall(entry, ranListener, self);
            int found = -1;
            for (int i = entry.start; i < entry.pending.count(); ++i) {
                const CPendingCall& pending = entry.pending[i];
                if (!pending.cancelled && pending.thread == self) {
                    found = i;
                    break;
                }
            }
            if (found < 0) {
                compactQueue(entry);
                return nullptr;
            }
            // Consume the call before it runs, wherever it stands, so it runs once; the
            // handler may append to the queue (moving its storage) or empty it.
            call = entry.pending[found];
            entry.pending[found].cancelled = 1;
            compactQueue(entry);
            entry.running.add(CRunningCall{call.listener, self});
        }

        // A handler that ends the drain (an error, or an exception that goes on to the
        // raiser) has its call retired here: an unlisten of its listener on another
        // thread waits for that.
        class CRunningCallEnd
        {
        public:
            CRunningCallEnd(CSenderEntry& entry, CObject* listener, platform::CThreadId self)
                : mEntry(entry), mListener(listener), mSelf(self)
            {
            }
            ~CRunningCallEnd()
            {
                if (!mListener)
                    return;
                platform::CRecursiveMutexGuard guard(mEntry.mutex);
                endRunningCall(mEntry, mListener, mSelf);
                compactQueue(mEntry);
            }
            CRunningCallEnd(const CRunningCallEnd&) = delete;
            CRunningCallEnd& operator=(const CRunningCallEnd&) = delete;
            // The drain goes on: the call is retired under the lock that takes the next.
            CObject* handOn() { return std::exchange(mListener, nullptr); }

        private:
            CSenderEntry& mEntry;
            CObject* mListener;
            platform::CThreadId mSelf;
        } running(entry, call.listener, self);
        CErrorList* error = nullptr;
        {
            CHandlerFrameGuard frame(this);
            error = callHandler(call);
        }
        if (error)
            return error;
        ranListener = running.handOn();
    }
}

void CObjectListenerRegistry::endRunningCall(CSenderEntry& entry, CObject* listener, platform::CThreadId self)
{
    for (int i = entry.running.count() - 1; i >= 0; --i) {
        if (entry.running[i].listener == listener && entry.running[i].thread == self) {
            entry.running.removeAt(i);
            break;
        }
    }
    for (int i = 0; i < entry.runWaiters.count(); ++i)
        entry.runWaiters[i]->signal();
    entry.runWaiters.setCount(0);
}

void CObjectListenerRegistry::waitWhileRunningElsewhere(CSenderEntry& entry, CObject* listener,
                                                        platform::CThreadId self)
{
    for (;;) {
        platform::CSemaphore ended;
        {
            platform::CRecursiveMutexGuard guard(entry.mutex);
            bool running = false;
            for (int i = 0; i < entry.running.count() && !running; ++i)
                running = entry.running[i].listener == listener && !(entry.running[i].thread == self);
            if (!running)
                return;
            entry.runWaiters.add(&ended);
        }
        ended.wait();
    }
}

} // namespace zek
