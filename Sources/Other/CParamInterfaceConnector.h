#pragma once
// The connectors of the parameter interface: the objects that carry messages between its
// one base (the audio side of a plug-in instance, Other/CParamInterfaceBase.h) and its
// clients (the editor's ends, Other/CParamInterfaceClient.h). Base and client never call
// each other; each is bound to a connector.
//
//   client -> base  (commands): the client connector runs the message on the base at
//                   once, in the sending thread, under the base connector's mutex and
//                   the base's message mutex (processClientData).
//   base -> client  (notifications, replies): the base connector queues the message for
//                   the client (sendToClient), from any thread, the audio thread
//                   included; the client connector collects its queue on its own thread
//                   (pollBaseData, driven by a timer in the transport) and runs each
//                   message there on the client (queueBaseData, onProcessBaseData).
//
// A message is one flat block (CDataBuffer: up to 64 bytes inline, else one pool block):
// the event name as a stream string, then the payload (Other/CParamInterfaceMessages.h).
// The connectors never look at the payload.
//
// These two classes are abstract: they run messages on the ends and keep the per-client
// queues and the inbox. A transport derives from them (Other/CParamInterfaceUni.h is the
// in-process one the product uses) and says how a client finds its base connector, how a
// command reaches processClientData and when the client's queue is collected.
//
// Locks, in the order in which they nest: client connector mutex, client message mutex,
// base connector mutex, base message mutex, queue lock. The queue lock (base connector)
// and the inbox lock (client connector) are spin locks held only for map, queue and
// pointer work and for copying messages; they are never held together and no other lock
// is taken under them.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"
#include "Platform/SpinLock.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CDataBuffer;
class CErrorList;
class CParamInterfaceBase;
class CParamInterfaceClient;

// Messages waiting for one client, oldest first; the queue owns every block in it.
// Blocks and the queue's slots beyond 8 come from the pool allocator. No lock: the
// owner's lock guards it. Taking the oldest costs amortised constant time however long
// the queue is (a client empties a burst one message at a time under the lock the audio
// thread queues under): a take that leaves more slots taken than waiting moves the
// waiting ones to the front, no more of them than takes since the last move.
class CParamMessageQueue : public CZekMemAllocator
{
public:
    CParamMessageQueue() noexcept = default;
    CParamMessageQueue(const CParamMessageQueue&) = delete;
    CParamMessageQueue& operator=(const CParamMessageQueue&) = delete;
    // Frees every message.
    ~CParamMessageQueue();

    int count() const { return mMessages.count() - mFirst; }
    CDataBuffer& at(int index) { return *mMessages[mFirst + index]; }
    // Moves the message into a new block at the end; message is left empty (a pool
    // block handed over, inline bytes copied).
    void append(CDataBuffer& message);
    // Appends a new block holding a copy of the message's bytes.
    void appendCopy(const CDataBuffer& message);
    // Moves the oldest message into out (its old bytes lost) and removes it; false, out
    // untouched, when the queue is empty.
    bool takeOldest(CDataBuffer& out);

private:
    CArray<CDataBuffer*> mMessages;  // owned from mFirst on; the slots before it are taken
    int mFirst = 0;
};

class CParamInterfaceBaseConnector : public CObject
{
public:
    // Frees every queue with its messages. The base is not owned and not told.
    ~CParamInterfaceBaseConnector() override;

    // Any thread, the audio thread included (the queue lock, pool blocks). Queues the
    // message for one client, or a copy for every client when clientId is -1. The
    // message is consumed: it is empty afterwards, whether queued or dropped.
    virtual void sendToClient(int32_t clientId, CDataBuffer& message) = 0;

    // The sending client's thread. Runs one client message on the attached base: takes
    // the connector mutex, then the base's message mutex, and runs the message's event
    // on the base (its handler may reply through sendToClient). Errors: "No base object
    // defined." with no base attached; the end's errors (Other/CParamInterfaceEnd.h).
    [[nodiscard]] virtual CErrorList* processClientData(const uint8_t* data, uint32_t size);

    // Under the connector mutex: the base that commands run on (null detaches). Called
    // by the base's init and uninit.
    void setBase(CParamInterfaceBase* base);
    CParamInterfaceBase* base();

    // With the queue lock held by the caller: moves the message to the end of the
    // client's queue, creating the queue; a message of size 0 is not queued. The
    // message is empty afterwards.
    void queueClientData(int32_t clientId, CDataBuffer& message);
    // Any thread. Empties out, then under the queue lock moves the client's oldest
    // message into it; false when there is none.
    bool fetchClientData(int32_t clientId, CDataBuffer& out);
    // Any thread, under the queue lock: the size of the client's oldest message, 0 when
    // there is none; and the number of its messages.
    uint32_t getClientDataSize(int32_t clientId);
    int32_t getClientDataCount(int32_t clientId);

protected:
    using QueueMap = CMap<int32_t, CParamMessageQueue>;

    // Kept from the first message for a client until the transport drops the client.
    platform::CSpinLock mQueueLock;
    QueueMap mClientQueues;
    platform::CRecursiveMutex mConnectorMutex;
    CParamInterfaceBase* mBase = nullptr;  // not owned
};

class CParamInterfaceClientConnector : public CObject
{
public:
    // Frees the inbox with its messages. The client is not owned and not told.
    ~CParamInterfaceClientConnector() override;

    // "release-child-bridged" and "process-base-data" (onProcessBaseData).
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then this connector listens to its own "process-base-data-proxy"
    // with its handler "process-base-data", so that messages handed over on another
    // thread run on this connector's bridge thread.
    [[nodiscard]] CErrorList* init() override;

    // Owner thread, under the connector mutex: the client that messages run on, and
    // this connector's client id, which the client puts into the ids it makes.
    int32_t attachClient(CParamInterfaceClient* client);
    void detachClient();
    CParamInterfaceClient* client();
    // -1 until the transport has registered this connector.
    int32_t clientId() const { return mClientId; }

    // The client's thread. Runs one command on the base; true when it ran without
    // error. What went wrong is not reported further: answers come as base messages.
    virtual bool sendToBase(const CDataBuffer& message) = 0;
    // This connector's thread. Collects what the base side holds for this client; here
    // nothing.
    [[nodiscard]] virtual CErrorList* pollBaseData();

    // Any thread. Moves the message into the inbox (empty afterwards) and raises
    // "process-base-data-proxy", which runs onProcessBaseData at once when called on this
    // connector's bridge thread, else later on that thread. An error is printed.
    void queueBaseData(CDataBuffer& message);
    // This connector's thread, handler of "process-base-data". Takes the whole inbox and
    // runs its messages on the client in order, under the connector mutex and the
    // client's message mutex; the first failure stops the batch and the rest is
    // dropped. Errors: "No client object defined." with no client attached (the batch
    // is dropped); the end's errors (Other/CParamInterfaceEnd.h).
    [[nodiscard]] virtual CErrorList* onProcessBaseData();

protected:
    int32_t mClientId = -1;
    platform::CRecursiveMutex mConnectorMutex;
    CParamInterfaceClient* mClient = nullptr;  // not owned
    platform::CSpinLock mInboxLock;
    CParamMessageQueue* mInbox = nullptr;  // owned; null while empty
};

} // namespace zek
