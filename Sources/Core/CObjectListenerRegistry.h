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
//   the argument map of the raise that queued it, under the sender entry's mutex;
// - every other listener gets the map posted to its bridge, with "listener",
//   "listener-id" and "listener-proc" written into it (the bridge copies it).
// "sender" and "event-name" are written into the caller's map and stay there.
// A handler error stops the drain and comes back from the raise; the calls that raise
// queued and did not run are dropped. A posting error stops the walk and comes back too.
//
// The process-wide registry table (start-up items 25 and 26) maps registry ids to
// registries, so code that keeps only an id can raise into a tree that may be gone.
//
// Threads and locks. Lock order: the table's mutex, then a registry's mutex or a sender
// entry's mutex. A sender entry's mutex may be held while the registry's mutex is taken
// (use counts); the registry's mutex is never held while an entry's mutex is taken.
// Direct calls run with the sender entry's mutex held: a handler may raise, listen and
// unlisten on its own thread; another thread using the same sender waits for it, so a
// handler must not wait for a thread that uses the same sender. Raises of different
// senders do not wait for each other. Construction and destruction on any thread; they
// take the table's mutex, so not from a handler run within a raise (which holds an
// entry's mutex). Nobody may use a registry while it is destroyed.

#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"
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

    // Everything under one sender name. The entry's mutex guards the events and the
    // queue; the use count (registrations plus operations at work on the entry) is
    // guarded by the registry's mutex, and the entry is destroyed when it drops to 0.
    struct CSenderEntry
    {
        platform::CRecursiveMutex mutex;
        int32_t useCount = 0;
        CMap<CString, CEventEntry> events;
        CArray<CPendingCall> pending; // calls from start to count - 1 are not yet consumed
        int32_t start = 0;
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

    // Finds the registry of an id and raises through it, holding the table's mutex for
    // the whole raise. An id whose registry is gone finds nothing: null. Any thread.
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
    // Runs the calling thread's pending calls of the entry, one at a time.
    [[nodiscard]] CErrorList* drain(CSenderEntry& entry, platform::CThreadId self);

    int32_t mId = 0;
    platform::CSpinLock mIdLock;
    int32_t mNextListenerId = 0;
    platform::CRecursiveMutex mMutex;
    SenderMap mSenders;
};

} // namespace zek
