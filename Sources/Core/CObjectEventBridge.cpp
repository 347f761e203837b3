/*
 * Gets events to listeners on other threads and keeps the argument maps of posts still on their
 * way. The table holds, for each entered bridge, copies that it owns under post numbers; store
 * makes a copy, take hands it over with its ownership, and destroyCopy ends it. The handler object
 * finds the listener by name again and runs the event on it. The table has to be constructed
 * before its other methods are called and released last, and a bridge has to be entered before
 * store accepts a post for it.
 */
#include "Core/CObjectEventBridge.h"

#include "Core/CArray.h"
#include "Core/CErrorList.h"
#include "Core/CVariantMap.h"

#include <new>

namespace zek {

CObjectEventBridge::~CObjectEventBridge() = default;

// ---- the bridge handler ---------------------------------------------------------------

CObject* CObjectEventBridgeHandler::create()
{
    return new CObjectEventBridgeHandler();
}

void CObjectEventBridgeHandler::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
}

namespace {

// The text of an argument, inserted empty when missing.
CString argumentText(CVariantMap& arguments, const char* name)
{
    const CString* text = nullptr;
    if (arguments.get(name)->value.readString(text))
        return *text;
    return CString();
}

} // namespace

CErrorList* CObjectEventBridgeHandler::runBridgedEvent(CVariantMap& arguments)
{
    const CString listenerName = argumentText(arguments, "listener");
    CObject* listener = findObject(listenerName);
    if (!listener)
        return nullptr;
    int32_t listenerId = 0;
    // A missing or unreadable id counts as 0 and has to match the listener's id like another.
    if (!arguments.get("listener-id")->value.readInt(listenerId))
        listenerId = 0;
    if (listenerId != listener->listenerId())
        return nullptr; // another object under the name: not the one posted to
    const CString handlerName = argumentText(arguments, "listener-proc");
    if (CErrorList* error = listener->runEvent(handlerName, arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the post table ---------------------------------------------------------------------

namespace {

using Posts = CEventBridgePostTable::Posts;
using Bridges = CEventBridgePostTable::Bridges;

// Built and destroyed in its place in the start-up order, not by the C++ runtime.
alignas(Bridges) unsigned char gBridgesStorage[sizeof(Bridges)];
platform::CSpinLock gLock;
uint32_t gLastPostNumber = 0; // guarded by gLock

Bridges& bridges()
{
    // Valid between construct and release; before and after, the storage holds no map.
    return *std::launder(reinterpret_cast<Bridges*>(gBridgesStorage));
}

// Moves every copy of a post map into out (lock held); the map is emptied.
void takeAll(Posts& posts, CArray<CVariantMap*>& out)
{
    for (Posts::Node* node = posts.first(); node; node = Posts::next(node))
        out.add(node->value);
    posts.clear();
}

void destroyAll(const CArray<CVariantMap*>& copies)
{
    for (CVariantMap* copy : copies)
        CEventBridgePostTable::destroyCopy(copy);
}

CVariantMap* newCopy(const CVariantMap& arguments)
{
    // The copy constructor copies the whole tree (copyTree).
    return new (CZekMemAllocator::alloc(sizeof(CVariantMap))) CVariantMap(arguments);
}

} // namespace

void CEventBridgePostTable::destroyCopy(CVariantMap* copy)
{
    if (!copy)
        return;
    // Counterpart of newCopy: the map was built in a pool block, so it is destroyed by hand and
    // the block goes back to the pool.
    copy->~CVariantMap();
    CZekMemAllocator::free(copy);
}

void CEventBridgePostTable::construct()
{
    new (gBridgesStorage) Bridges();
}

void CEventBridgePostTable::release()
{
    CArray<CVariantMap*> copies;
    // The posts are plain pointers that the maps do not free, so they are collected before the
    // table is destroyed. No lock is taken: other threads must be done with the table.
    for (Bridges::Node* node = bridges().first(); node; node = Bridges::next(node))
        takeAll(node->value, copies);
    bridges().~Bridges();
    destroyAll(copies);
}

void CEventBridgePostTable::enter(const CObjectEventBridge* bridge)
{
    platform::CSpinLockGuard guard(gLock);
    // Entering a bridge again keeps the posts it has.
    bridges().findOrInsert(bridge);
}

void CEventBridgePostTable::leave(const CObjectEventBridge* bridge)
{
    CArray<CVariantMap*> copies;
    {
        platform::CSpinLockGuard guard(gLock);
        if (Bridges::Node* node = bridges().find(bridge)) {
            takeAll(node->value, copies);
            bridges().remove(bridge);
        }
    }
    destroyAll(copies);
}

bool CEventBridgePostTable::store(const CObjectEventBridge* bridge, const CVariantMap& arguments, uint32_t& number)
{
    // Copied before the lock is taken, so the spin lock is not held while a whole tree is copied.
    CVariantMap* copy = newCopy(arguments);
    CVariantMap* replaced = nullptr;
    bool stored = false;
    {
        platform::CSpinLockGuard guard(gLock);
        if (Bridges::Node* node = bridges().find(bridge)) {
            number = ++gLastPostNumber;
            Posts::Node* post = node->value.findOrInsert(number);
            // Null for a new number. After 4294967295 the counter goes on at 0, so an old number
            // can come up again with a copy still under it.
            replaced = post->value;
            post->value = copy;
            stored = true;
        }
    }
    destroyCopy(replaced);
    if (!stored)
        destroyCopy(copy);
    return stored;
}

CVariantMap* CEventBridgePostTable::take(const CObjectEventBridge* bridge, uint32_t number)
{
    platform::CSpinLockGuard guard(gLock);
    Bridges::Node* node = bridges().find(bridge);
    if (!node)
        return nullptr;
    Posts::Node* post = node->value.find(number);
    if (!post)
        return nullptr;
    // The entry goes under the same lock, so a copy has one taker; a second call with this number
    // gets null.
    CVariantMap* copy = post->value;
    node->value.remove(number);
    return copy;
}

void CEventBridgePostTable::discard(const CObjectEventBridge* bridge)
{
    CArray<CVariantMap*> copies;
    {
        platform::CSpinLockGuard guard(gLock);
        if (Bridges::Node* node = bridges().find(bridge))
            takeAll(node->value, copies);
    }
    destroyAll(copies);
}

int CEventBridgePostTable::postCount(const CObjectEventBridge* bridge)
{
    platform::CSpinLockGuard guard(gLock);
    const Bridges::Node* node = bridges().find(bridge);
    return node ? node->value.count() : 0;
}

} // namespace zek
