// CObject: listening, raising through the tree's listener registry, and events posted
// through event bridges.

#include "Core/CObject.h"

#include "Core/CConsole.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CObjectListenerRegistry.h"

#include <cstdio>

namespace zek {

void CObject::listenObject(const CString& sender, const CString& eventName, const CString& handlerName)
{
    const CClassInfo::EventMap::Node* handler =
        mClassEventHandlers ? mClassEventHandlers->find(handlerName) : nullptr;
    if (!handler) {
        char text[1024];
        std::snprintf(text, sizeof text, "Event handler '%s' not found in listenObject().",
                      handlerName.toNarrow().c_str());
        const CString& fullName = getFullName();
        if (fullName.isEmpty()) {
            CConsole::printLine(text, true);
        } else {
            char line[1280];
            std::snprintf(line, sizeof line, "%s // %s", text, fullName.toNarrow().c_str());
            CConsole::printLine(line, true);
        }
        return;
    }

    CMap<CString, CEventHandler>& events = mListenMap.findOrInsert(sender)->value;
    if (events.find(eventName))
        return; // the first registration stays
    events.findOrInsert(eventName)->value = handler->value;

    // Reached for a first registration only; without a registry the object's own map alone holds
    // it.
    if (mListenerRegistry)
        mListenerRegistry->listen(this, handlerName, sender, eventName, handler->value);
}

void CObject::unlistenObject(const CString& sender, const CString& eventName)
{
    ListenMap::Node* senderNode = mListenMap.find(sender);
    if (!senderNode || !senderNode->value.find(eventName))
        return;
    // The keys are the caller's: the nodes go before the registry is told.
    const CString senderName = sender;
    const CString event = eventName;
    senderNode->value.remove(event);
    if (senderNode->value.isEmpty())
        mListenMap.remove(senderName);
    // The registry also cancels this listener's waiting calls from the sender, and waits while
    // another thread runs one of its handlers for that sender; a caller must not hold a lock that
    // such a handler needs.
    if (mListenerRegistry)
        mListenerRegistry->unlisten(this, senderName, event);
}

void CObject::unlistenAll()
{
    // The keys are passed by reference, so the map is cleared after the registry has been told of
    // every pair.
    if (mListenerRegistry) {
        for (ListenMap::Node* sender = mListenMap.first(); sender; sender = ListenMap::next(sender))
            for (auto* event = sender->value.first(); event; event = sender->value.next(event))
                mListenerRegistry->unlisten(this, sender->key, event->key);
    }
    mListenMap.clear();
}

CErrorList* CObject::runEventBridged(const CString& eventName, CVariantMap& arguments, bool alwaysBridged)
{
    if (!mListenerRegistry)
        return nullptr;
    // A copy: a handler run within the raise may rename or destroy this object.
    const CString sender = getFullName();
    if (CErrorList* error = mListenerRegistry->runEvent(sender, eventName, arguments, alwaysBridged))
        return ZEK_PASS_ON_OBJECT(error, sender);
    return nullptr;
}

CErrorList* CObject::runEventBridged(const CString& eventName, bool alwaysBridged)
{
    // The map may live on the stack: runEvent runs or drops the calls queued for this thread
    // before it returns, and a bridge takes its own copy.
    CVariantMap arguments;
    return runEventBridged(eventName, arguments, alwaysBridged);
}

// Climbs until an object does not use its owner's bridge. That object is returned even if its
// bridge is null, so callers test both; a null result means the chain ended, and the outputs are
// then untouched.
CObject* CObject::findEventBridge(platform::CThreadId& thread, CObjectEventBridge*& bridge)
{
    CObject* object = this;
    while (object->mUseOwnersBridge) {
        object = object->mOwner;
        if (!object)
            return nullptr;
    }
    thread = object->mBridgeThread;
    bridge = object->mEventBridge;
    return object;
}

void CObject::postBridgedEvent(const CString& sender, const CString& handlerName, CVariantMap& arguments)
{
    platform::CThreadId thread;
    CObjectEventBridge* bridge = nullptr;
    if (!findEventBridge(thread, bridge) || !bridge)
        return;
    // The event is addressed to this object: the name lets the bridge's handler find it again, and
    // the id tells it from another object that has taken the name meanwhile. The keys are written
    // into the caller's map.
    arguments.get("sender")->value.setFromString(sender);
    arguments.get("listener")->value.setFromString(getFullName());
    arguments.get("listener-id")->value.setInt(mListenerId);
    arguments.get("listener-proc")->value.setFromString(handlerName);
    CErrorList::printAndRelease(bridge->postEvent(arguments));
}

void CObject::releaseChildBridged()
{
    if (!mOwner)
        return;
    CVariantMap arguments;
    // The owner gets a post with this object's name as sender instead of a direct call, so the
    // release does not happen inside this method.
    mOwner->postBridgedEvent(getFullName(), "release-child-bridged", arguments);
}

} // namespace zek
