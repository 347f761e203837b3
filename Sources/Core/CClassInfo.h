#pragma once
// CClassInfo: what the object model knows of one markup class: the handlers of its
// attributes and of its events, by name. Every entry of a class table gets its own
// record (also when several tags share one class); the records live in the
// class-information list of the class registry (Core/CClassRegistry.h) until unload.
//
// A class's register function fills its record: a derived class first calls its base's
// register function, then inserts its own entries; an entry whose name the base already
// entered is overwritten (find or insert, then store). Every chain ends at a register
// function that enters "release-child-bridged" as CObject::registerClass does.
//
// Handlers are small functions that call one virtual operation of the object and add a
// context frame to an error (see the adapters at the end of Core/CObject.h).
//
// Threads: records are written only while the module loads, on the loading thread, and
// read without locks afterwards.

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CErrorList;
class CObject;
class CVariant;
class CVariantMap;

// Handler of one attribute: (object, the attribute's value record). Null result: success.
using CAttrHandler = CErrorList* (*)(CObject* object, CVariant& value);
// Handlers of one event, without and with an argument map.
using CEventProc = CErrorList* (*)(CObject* object);
using CEventProcWithArgs = CErrorList* (*)(CObject* object, CVariantMap& arguments);

// One event of a class: takesArguments says which of the two handlers runs.
struct CEventHandler
{
    CEventProc handler = nullptr;
    CEventProcWithArgs handlerWithArgs = nullptr;
    uint8_t takesArguments = 0;
};

class CClassInfo
{
public:
    using AttrMap = CMap<CString, CAttrHandler>;
    using EventMap = CMap<CString, CEventHandler>;

    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CClassInfo() noexcept = default;
    CClassInfo(const CClassInfo&) = delete;
    CClassInfo& operator=(const CClassInfo&) = delete;
    ~CClassInfo() = default;

    // The entry of an attribute name, inserted (handler null) when missing; the caller
    // stores the handler in node->value.
    AttrMap::Node* attrInsert(const CString& name) { return mAttrHandlers.findOrInsert(name); }
    // The entry of an event name, inserted (both handlers null, flag 0) when missing; the
    // caller stores both handlers and the flag.
    EventMap::Node* eventFindOrInsert(const CString& name) { return mEventHandlers.findOrInsert(name); }

    // Shorthands for register functions: store one handler, replacing an earlier one.
    void setAttrHandler(const CString& name, CAttrHandler handler) { attrInsert(name)->value = handler; }
    void setEventHandler(const CString& name, CEventProc handler)
    {
        eventFindOrInsert(name)->value = CEventHandler{handler, nullptr, 0};
    }
    void setEventHandlerWithArgs(const CString& name, CEventProcWithArgs handler)
    {
        eventFindOrInsert(name)->value = CEventHandler{nullptr, handler, 1};
    }

    AttrMap& attrHandlers() { return mAttrHandlers; }
    EventMap& eventHandlers() { return mEventHandlers; }
    const AttrMap& attrHandlers() const { return mAttrHandlers; }
    const EventMap& eventHandlers() const { return mEventHandlers; }

    // The record of the plain CObject (item 23 of the start-up order): no attribute
    // handlers; its events are entered by the application's start-up. Objects of unknown
    // tags and root objects use it. Valid between start-up and unload.
    static CClassInfo& objectClassInfo();

    // Start-up item 23: construct empty; release frees both maps.
    static void constructObjectClassInfo();
    static void releaseObjectClassInfo();

private:
    AttrMap mAttrHandlers;
    EventMap mEventHandlers;
};

} // namespace zek
