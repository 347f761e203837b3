// The in-process transport of the parameter interface.

#include "Other/CParamInterfaceUni.h"

#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CVariant.h"
#include "Core/CVariantMap.h"

namespace zek {

// ---- CParamInterfaceBaseConnectorUni ----------------------------------------------------

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
    // The lock keeps sendToClient on another thread from walking the client map while it is taken
    // apart. The guard is a local of the destructor body, so it lets go before the inherited
    // mQueueLock itself is destroyed.
    platform::CSpinLockGuard guard(mQueueLock);
    // With the back pointer null, a client's later unregister skips the call to unregisterClient,
    // so nothing reaches this object once it is gone.
    for (auto* node = mClients.first(); node; node = mClients.next(node))
        node->value->mBaseConnector = nullptr;
    mClients.clear();
}

CObject* CParamInterfaceBaseConnectorUni::create()
{
    return new CParamInterfaceBaseConnectorUni();
}

void CParamInterfaceBaseConnectorUni::sendToClient(int32_t clientId, CDataBuffer& message)
{
    {
        platform::CSpinLockGuard guard(mQueueLock);
        // The lookup matters for late replies: a client may have unregistered while its answer was
        // being made. unregisterClient has already removed its queue and the id is not reused, so
        // a message queued now would have no reader.
        if (clientId != -1) {
            if (mClients.find(clientId))
                queueClientData(clientId, message);
        } else if (message.size() > 0) {
            // Counts the clients still to be served, the current one included. With clients 0, 1
            // and 2 it runs 3, 2, 1: clients 0 and 1 get copies and client 2 the message itself. A
            // single client starts at 1, so no copy is made.
            int remaining = mClients.count();
            for (auto* node = mClients.first(); node; node = mClients.next(node), --remaining) {
                if (remaining >= 2)
                    mClientQueues.findOrInsert(node->key)->value.appendCopy(message);
                else
                    queueClientData(node->key, message);
            }
        }
    }
    // What no queue took is dropped, outside the lock.
    message.setSize(0);
}

int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector)
{
    platform::CSpinLockGuard guard(mQueueLock);
    // Tested before the increment, so the counter stops at 32,767 and every later call fails as
    // well. It starts at -1, which makes the first id 0.
    if (mLastClientId >= kMaxClientId)
        return -1;
    ++mLastClientId;
    mClients.findOrInsert(mLastClientId)->value = connector;
    return mLastClientId;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int32_t clientId)
{
    // Both removals happen under one hold of the lock, so no sender can find the client still
    // entered with its queue already gone.
    platform::CSpinLockGuard guard(mQueueLock);
    mClients.remove(clientId);
    mClientQueues.remove(clientId);
}

// The answer holds only for the moment of the call, since the lock is released on return.
bool CParamInterfaceBaseConnectorUni::isRegistered(int32_t clientId)
{
    platform::CSpinLockGuard guard(mQueueLock);
    return mClients.find(clientId) != nullptr;
}

// ---- CParamInterfaceClientConnectorUni --------------------------------------------------

CParamInterfaceClientConnectorUni::~CParamInterfaceClientConnectorUni()
{
    unregister();
}

CObject* CParamInterfaceClientConnectorUni::create()
{
    return new CParamInterfaceClientConnectorUni();
}

void CParamInterfaceClientConnectorUni::registerClass(CClassInfo* classInfo)
{
    CParamInterfaceClientConnector::registerClass(classInfo);
    classInfo->setAttrHandler("fps",
                              &attrHandler<CParamInterfaceClientConnectorUni, &CParamInterfaceClientConnectorUni::setFps>);
    classInfo->setEventHandler(
        "timer", &eventHandler<CParamInterfaceClientConnectorUni, &CParamInterfaceClientConnectorUni::onTimer>);
}

CErrorList* CParamInterfaceClientConnectorUni::init()
{
    if (CErrorList* error = CParamInterfaceClientConnector::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CObject* searchRoot = root();
    // The cast is unchecked, so whoever sets this attribute must store a pointer to a CObject. A
    // null pointer leaves the search at this tree's own root.
    if (CVariant* rootPtr = searchRoot->attributes().findValue("BaseConnectorRootPtr")) {
        if (CObject* audioRoot = static_cast<CObject*>(rootPtr->pointer()))
            searchRoot = audioRoot;
    }
    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    if (CErrorList* error = searchRoot->findObjectChecked(baseConnector, getAttrString("base-connector")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const int32_t clientId = baseConnector->registerClient(this);
    if (clientId < 0)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CParamInterfaceClientConnectorUni_init_NoClientId No client id left at the base connector '%1'.",
                                baseConnector->getFullName());
    // Set only after registration succeeded. A failed init therefore leaves the pointer null,
    // which the other methods take as not connected.
    mBaseConnector = baseConnector;
    mClientId = clientId;
    return nullptr;
}

void CParamInterfaceClientConnectorUni::unregister()
{
    // A null pointer makes repeated calls harmless: the destructor calls this again after
    // notifyOwner already has.
    if (mBaseConnector)
        mBaseConnector->unregisterClient(mClientId);
    mBaseConnector = nullptr;
}

void CParamInterfaceClientConnectorUni::notifyOwner()
{
    unregister();
    CObject::notifyOwner();
}

bool CParamInterfaceClientConnectorUni::sendToBase(const CDataBuffer& message)
{
    if (!mBaseConnector)
        return false;
    // The command runs within this call, on the caller's thread. Replies it causes go into this
    // client's queue and are seen at a later poll, not on return.
    CErrorList* error = mBaseConnector->processClientData(message.data(), message.size());
    // The sender learns only whether the command ran; the details stay here.
    CErrorList::release(error);
    return error == nullptr;
}

CErrorList* CParamInterfaceClientConnectorUni::pollBaseData()
{
    if (!mBaseConnector)
        return nullptr;
    // Only what was there when the poll began: handlers that answer a notification with
    // a command make the base queue replies meanwhile, and those wait for the next tick.
    const int32_t queued = mBaseConnector->getClientDataCount(mClientId);
    CDataBuffer message;
    // The pointer is tested again on each pass because a handler run by queueBaseData may release
    // this connector or destroy the base connector, and either sets it to null.
    for (int32_t i = 0; i < queued && mBaseConnector; ++i) {
        if (!mBaseConnector->fetchClientData(mClientId, message))
            break;
        queueBaseData(message);
    }
    return nullptr;
}

CErrorList* CParamInterfaceClientConnectorUni::setFps(CVariant& value)
{
    double fps = 0.0;
    if (!value.readDouble(fps))
        fps = 0.0;
    if (mTimer) {
        if (CErrorList* error = mTimer->setAttrChecked("fps", fps, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    // The rate travels with the creation arguments, so the first setting needs no separate
    // setAttrChecked call.
    CVariantMap arguments;
    arguments.get("fps")->value.setDouble(fps);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString("timer-tag"), "timer", false, &arguments, nullptr)) {
        // A half-made timer would tick unheard; the next setting tries again.
        if (timer)
            CObject::destroy(timer);
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    mTimer = timer;
    // The timer's "tick" arrives here as this object's event "timer", which registerClass binds to
    // onTimer. The two names must stay in step or the queue is no longer polled.
    listenObject(mTimer->getFullName(), "tick", "timer");
    return nullptr;
}

CErrorList* CParamInterfaceClientConnectorUni::onTimer()
{
    return pollBaseData();
}

} // namespace zek
