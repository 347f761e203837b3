#include "Core/CObjectListenerRegistry.h"

#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CVariantMap.h"

#include <new>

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
    platform::CRecursiveMutexGuard guard(tableMutex());
    RegistryTable::Node* node = table().find(registryId);
    if (!node)
        return nullptr;
    return node->value->runEvent(sender, eventName, arguments, alwaysBridged);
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
    {
        platform::CRecursiveMutexGuard guard(tableMutex());
        table().remove(mId);
    }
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
    releaseSender(entry, sender);
}

// ---- raising --------------------------------------------------------------------------------

CErrorList* CObjectListenerRegistry::runEvent(const CString& sender, const CString& eventName,
                                              CVariantMap& arguments, bool alwaysBridged)
{
    CSenderEntry* entry = acquireSender(sender, false);
    if (!entry)
        return nullptr;

    arguments.get("sender")->value.setFromString(sender);
    arguments.get("event-name")->value.setFromString(eventName);

    const platform::CThreadId self = platform::CThreadId::current();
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

    if (result) {
        // Calls of this raise that did not run refer to its map, which dies with the
        // raise: drop them rather than run them later with another raise's arguments.
        platform::CRecursiveMutexGuard guard(entry->mutex);
        for (int i = entry->start; i < entry->pending.count(); ++i) {
            CPendingCall& call = entry->pending[i];
            if (call.thread == self && call.arguments == &arguments)
                call.cancelled = 1;
        }
        compactQueue(*entry);
    }

    releaseSender(entry, sender);
    return result;
}

CErrorList* CObjectListenerRegistry::drain(CSenderEntry& entry, platform::CThreadId self)
{
    for (;;) {
        platform::CRecursiveMutexGuard guard(entry.mutex);
        int found = -1;
        for (int i = entry.start; i < entry.pending.count(); ++i) {
            const CPendingCall& call = entry.pending[i];
            if (!call.cancelled && call.thread == self) {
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
        const CPendingCall call = entry.pending[found];
        entry.pending[found].cancelled = 1;
        compactQueue(entry);

        CErrorList* error = nullptr;
        if (call.takesArguments) {
            if (call.handlerWithArgs)
                error = call.handlerWithArgs(call.listener, *call.arguments);
        } else if (call.handler) {
            error = call.handler(call.listener);
        }
        compactQueue(entry);
        if (error)
            return error;
    }
}

} // namespace zek
