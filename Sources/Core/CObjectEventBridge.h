#pragma once
// Event bridges: how an event reaches an object that lives on another thread.
//
// CObjectEventBridge carries argument maps to one thread. postEvent may be called from
// any thread, also while the caller holds a sender entry's mutex: it copies the map
// before it returns (the caller goes on writing into it and destroys it), never waits
// for the bridge's thread, and never delivers inside the call. Later, on its thread and
// from that thread's event loop, it calls runBridgedEvent of its handler object with
// the copy, destroys the copy, and prints and releases an error that comes back. When
// the handler object is uninitialised, the posts not yet delivered are discarded.
//
// CObjectEventBridgeHandler is the markup object on the bridge's thread that delivers:
// it resolves the listener named in the map again and runs the named handler on it. A
// subclass that owns a bridge creates it in its constructor and calls setEventBridge
// with the creating thread; every object below it then uses that bridge, unless a
// nearer owner has one of its own (CObject::findEventBridge).
//
// CEventBridgePostTable is the process-wide table of the user interface's bridges and
// their undelivered posts (start-up item 37), kept here so that the start-up order can
// build it; the bridges themselves live in the UI library (UI/CUIEventBridge.h).

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CErrorList;
class CVariantMap;

class CObjectEventBridge
{
public:
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CObjectEventBridge() noexcept = default;
    CObjectEventBridge(const CObjectEventBridge&) = delete;
    CObjectEventBridge& operator=(const CObjectEventBridge&) = delete;
    virtual ~CObjectEventBridge();

    // Any thread. Takes a copy of the map for delivery on the bridge's thread (see the
    // file comment). Null when the map was accepted.
    [[nodiscard]] virtual CErrorList* postEvent(CVariantMap& arguments) = 0;
};

class CObjectEventBridgeHandler : public CObject
{
public:
    static CObject* create();
    // CObject's register function: the handler adds no handlers of its own.
    static void registerClass(CClassInfo* classInfo);

    // Bridge's thread. Delivers one post: resolves "listener" from here (findObject);
    // nothing when no object is there or its listener id is not "listener-id" (not the
    // object that was posted to); else runs the event "listener-proc" on it with the map.
    // The three keys are read with get, so missing ones are inserted empty.
    [[nodiscard]] virtual CErrorList* runBridgedEvent(CVariantMap& arguments);
};

// Bridges and their undelivered posts: bridge -> post number -> owned copy of the map.
// Post numbers come from one process-wide counter. Guarded by a spin lock; any thread.
// Copies are pool blocks and are destroyed outside the lock.
class CEventBridgePostTable
{
public:
    using Posts = CMap<uint32_t, CVariantMap*>;
    using Bridges = CMap<const CObjectEventBridge*, Posts>;

    // Enters a bridge with no posts.
    static void enter(const CObjectEventBridge* bridge);
    // Removes a bridge and destroys its posts.
    static void leave(const CObjectEventBridge* bridge);
    // Copies the map and stores the copy under the next post number (a copy left under
    // that number is destroyed). False, and nothing kept, when the bridge is not in the
    // table.
    static bool store(const CObjectEventBridge* bridge, const CVariantMap& arguments, uint32_t& number);
    // Takes the copy stored under the number out of the table; null when there is none
    // or the bridge is gone. The caller destroys it with destroyCopy.
    static CVariantMap* take(const CObjectEventBridge* bridge, uint32_t number);
    // Destroys every post of a bridge that stays in the table.
    static void discard(const CObjectEventBridge* bridge);
    // Posts of a bridge waiting in the table (for checks); 0 when it is not there.
    static int postCount(const CObjectEventBridge* bridge);
    static void destroyCopy(CVariantMap* copy);

    // Start-up item 37: spin-lock word 0, empty map; release frees every post map, then
    // the map.
    static void construct();
    static void release();
};

} // namespace zek
