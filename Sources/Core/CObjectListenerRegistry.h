#pragma once
// CObjectListenerRegistry: every event registration of one object tree. The tree's root
// owns it (a root without owner destroys it with itself); every object of the tree
// points to it and takes its listener id from it. The shared tree has none.
//
// Registrations are keyed by the sender's full name, not by a sender object: a listener
// may register before the sender exists, and the registration holds for whatever object
// carries that name. Under a sender, events by name; under an event, listeners in
// ascending address order, each with the handler it named.
//
// A raise (runEvent) walks the listeners of the event in address order:
// - a listener without an event bridge in its owner chain gets nothing;
// - a listener whose bridge thread is the raising thread (and the raise is not always
//   bridged) gets a pending call in the sender's queue; the raise then drains the queue
//   before it returns, running each call of the raising thread once, in queue order, with
//   the argument map of the raise that queued it;
// - every other listener gets the map posted to its bridge, with "listener",
//   "listener-id" and "listener-proc" written into it (the bridge copies it).
// "sender" and "event-name" are written into the caller's map and stay there.
// A handler error stops the drain and comes back from the raise; the calls that raise
// queued and did not run are dropped. A posting error stops the walk and comes back too.
// An exception (from a handler or a bridge) ends the raise the same way, and goes on to
// the raiser: the handler's call is retired, the raise's calls that did not run are
// dropped, and the raise's uses of the sender entry and of the registry are given back.
//
// Handlers run with no lock of the registry held. The drain takes one call out of the
// queue under the sender entry's mutex, releases it and only then calls the handler; a
// call cancelled before it is taken out (its listener unlistened or destroyed by an
// earlier handler) never runs. So a handler may raise events of any sender, listen,
// unlisten and build registries, and no order between two senders' mutexes ever arises.
//
// The process-wide registry table (start-up items 25 and 26) maps registry ids to
// registries, so code that keeps only an id can raise into a tree that may be gone. The
// raise by id holds the table's mutex only to find the registry and count itself in;
// the registry's destructor waits for the raises counted in to end.
//
// Threads and locks. Lock order: the table's mutex, then a registry's mutex or a sender
// entry's mutex. A sender entry's mutex may be held while the registry's mutex is taken
// (use counts); the registry's mutex is never held while an entry's mutex is taken. Raises
// of different senders do not wait for each other; raises of one sender on two threads
// wait only for each other's queue updates. An unlisten on one thread waits while the
// listener's handler runs on another (so the listener is not destroyed under it): a
// handler must not wait for a thread that unlistens it. Construction and destruction on
// any thread; a registry must not be destroyed by a handler that one of its own raises
// runs (checked: the process stops), and nobody may use a registry while it is destroyed.

#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"
#include "Platform/Signal.h"
#include "Platform/SpinLock.h"
#include "Platform/Thread.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CErrorList;
class CObject;
class CVariantMap;

class CObjectListenerRegistry
{
public:
    // One registration: the listener and the handler it named.
    struct CListenerEntry
    {
        CObject* listener = nullptr;
        CEventProc handler = nullptr;
        CEventProcWithArgs handlerWithArgs = nullptr;
        uint8_t takesArguments = 0;
        CString handlerName;
    };

    // The listeners of one event, by address. Exists only while it holds one.
    struct CEventEntry
    {
        CMap<CObject*, CListenerEntry> listeners;
    };

    // A direct call queued by a raise on its own thread. cancelled is set when the
    // listener unlistens and when a drain consumes the call. arguments is the map of
    // the raise that queued it (alive while that raise runs; the raise drops its calls
    // before it returns).
    struct CPendingCall
    {
        CObject* listener;
        CEventProc handler;
        CEventProcWithArgs handlerWithArgs;
        uint8_t takesArguments;
        platform::CThreadId thread;
        uint8_t cancelled;
        CVariantMap* arguments;
    };

    // A call taken out of the queue whose handler runs now, on thread.
    struct CRunningCall
    {
        CObject* listener;
        platform::CThreadId thread;
    };

    // Everything under one sender name. The entry's mutex guards the events, the queue,
    // the running calls and their waiters; the use count (registrations plus operations at work on the entry) is
    // guarded by the registry's mutex, and the entry is destroyed when it drops to 0.
    struct CSenderEntry
    {
        platform::CRecursiveMutex mutex;
        int32_t useCount = 0;
        CMap<CString, CEventEntry> events;
        CArray<CPendingCall> pending; // calls from start to count - 1 are not yet consumed
        int32_t start = 0;
        CArray<CRunningCall> running;
        CArray<platform::CSemaphore*> runWaiters; // woken whenever a running call ends
    };

    using SenderMap = CMap<CString, CSenderEntry>;

    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    // Takes the next registry id (the first registry of the process has 1) and enters
    // the registry table. The table must exist (between start-up and unload).
    CObjectListenerRegistry();
    // Leaves the table; destroys every sender entry.
    ~CObjectListenerRegistry();
    CObjectListenerRegistry(const CObjectListenerRegistry&) = delete;
    CObjectListenerRegistry& operator=(const CObjectListenerRegistry&) = delete;

    int32_t id() const { return mId; }

    // The next listener id, post-incremented under the id lock (any thread). The root
    // takes 0, the objects of the tree follow in creation order.
    int32_t takeListenerId();

    // Registers the listener's handler for a sender's event; an existing registration of
    // the same listener is overwritten.
    void listen(CObject* listener, const CString& handlerName, const CString& sender, const CString& eventName,
                CEventHandler handler);
    // Removes the registration and cancels every pending call of the listener from that
    // sender (all its events). An unknown pair does nothing.
    void unlisten(CObject* listener, const CString& sender, const CString& eventName);
    // Raises an event of a sender (see the file comment). A sender without registrations
    // returns null and leaves the map untouched. Result: the posting error or the first
    // handler error, else null.
    [[nodiscard]]
    CErrorList* runEvent(const CString& sender, const CString& eventName, CVariantMap& arguments, bool alwaysBridged);

    // Finds the registry of an id and raises through it; the registry stays until the
    // raise ends, however it ends (its destructor waits). An id whose registry is gone
    // finds nothing: null. Any thread.
    [[nodiscard]] static CErrorList* runEventById(int32_t registryId, const CString& sender, const CString& eventName,
                                    CVariantMap& arguments, bool alwaysBridged);

    // Number of sender entries and pending calls still queued (for checks).
    int senderCount();
    int pendingCount(const CString& sender);

    // Start-up item 25: the table, empty; release frees it (after item 26).
    static void constructTable();
    static void releaseTable();
    // Start-up item 26: the table's recursive mutex.
    static void constructTableMutex();
    static void releaseTableMutex();

private:
    // Finds the sender entry and adds one use (null when there is none and insert is
    // false). Takes and releases the registry's mutex.
    CSenderEntry* acquireSender(const CString& sender, bool insert);
    // Drops one use; destroys the entry at 0. Takes and releases the registry's mutex.
    void releaseSender(CSenderEntry* entry, const CString& sender);
    void addUse(CSenderEntry* entry);
    void dropUse(CSenderEntry* entry);
    // Runs the calling thread's pending calls of the entry, one at a time, each with the
    // entry's mutex released.
    [[nodiscard]] CErrorList* drain(CSenderEntry& entry, platform::CThreadId self);
    // Retires the calling thread's running call of the listener and wakes the threads
    // that wait for running calls to end. Entry's mutex held.
    static void endRunningCall(CSenderEntry& entry, CObject* listener, platform::CThreadId self);
    // Returns once no handler of the listener runs from this entry on a thread other than
    // self. Entry's mutex not held.
    static void waitWhileRunningElsewhere(CSenderEntry& entry, CObject* listener, platform::CThreadId self);

    int32_t mId = 0;
    platform::CSpinLock mIdLock;
    int32_t mNextListenerId = 0;
    platform::CRecursiveMutex mMutex;
    SenderMap mSenders;
    // Raises by id at work on this registry, and the destructor waiting for them to end;
    // both guarded by the table's mutex.
    int32_t mRaisesById = 0;
    platform::CSemaphore* mRaisesByIdDone = nullptr;
};

} // namespace zek
