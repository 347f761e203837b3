#pragma once
// CStdEventBridge: the markup object "ui:ui-event-bridge". It owns a CUIEventBridge
// (UI/CUIEventBridge.h) made on the thread that creates the object, and is the bridge
// of every object below it that has no nearer bridge: events raised to them from other
// threads, always-bridged raises (timers), postBridgedEvent and releaseChildBridged all
// run later from that thread's run loop.
//
// How a thread gets a bridge: install a run loop as the thread's current loop
// (CCurrentRunLoopScope), then create a "ui:ui-event-bridge" object on that thread
// (markup, or createChild with the tag); build the objects that are to run on that
// thread below it.
//
// Threads: created, uninitialised and destroyed on its bridge thread.

#include "Core/CClassRegistry.h"
#include "Core/CObjectEventBridge.h"

namespace zek {

class CUIEventBridge;

class CStdEventBridge : public CObjectEventBridgeHandler
{
public:
    // Makes the bridge, bound to this object and to the calling thread, and uses it.
    CStdEventBridge();
    // Destroys the bridge (its undelivered posts with it).
    ~CStdEventBridge() override;

    // Drops the bridge's posts, those waiting and those still to come, then
    // CObject::uninit.
    void uninit() override;

    CUIEventBridge* bridge() const { return mBridge; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
    // The class table of this library's classes ("ui:ui-event-bridge"), for the
    // application's start-up to register.
    static const CClassTableEntry* classTable();

private:
    CUIEventBridge* mBridge;
};

} // namespace zek
